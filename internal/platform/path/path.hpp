// Lexical path joining and cleaning: text in, text out, no file system access.
//
// The configuration package joins the build's system configuration directory
// with "kestrova/kestrova.conf", and the image cache joins the datastore
// directory with "/container-cache/oci/". Both need the same purely textual
// rules, so ".." is resolved against the text, never against symbolic links.
//
//   path::Join("/srv/images/", "/container-cache/oci/")  // "/srv/images/container-cache/oci"
//   path::Clean("a/../../b/")                           // "../b"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::path {

// The shortest path text naming the same place as `path` by lexical rules:
// repeated "/" collapse to one, "." elements are dropped, ".." removes the
// element before it (a ".." right after the root is dropped; at the start of a
// relative path it stays), and no trailing "/" remains except for the root
// "/". An empty result, including that of cleaning "", is ".".
[[nodiscard]] std::string Clean(std::string_view path);

// The non-empty ones of `elements` joined with "/" between them, then
// cleaned. Empty elements are skipped, so the result starts at the first
// non-empty one. When no element is non-empty the result is "" (not ".").
[[nodiscard]] std::string Join(const std::vector<std::string_view>& elements);

// Join of the two texts `a` and `b`.
[[nodiscard]] std::string Join(std::string_view a, std::string_view b);

}  // namespace platform::path
