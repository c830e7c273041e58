# Packaging settings (CPack) are added here.
