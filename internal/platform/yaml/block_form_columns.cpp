// The fast front end compiled once more, as the reader that keeps columns
// (see block_form.cpp).
#define KS_BLOCK_FORM_COLUMNS 1
#include "internal/platform/yaml/block_form.cpp"  // NOLINT(bugprone-suspicious-include)
