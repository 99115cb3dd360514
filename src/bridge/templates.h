#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace velorin::bridge {

// A page template that cannot be rendered (a syntax fault in it or in a partial).
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renders a page template (kainjow mustache). Every .html file of the page's folder is a
// partial under its name without extension ("{{>nav}}"), and when that folder holds
// "base.html" the rendered page is placed into it as "{{{content}}}", so all pages share
// one frame. Both see the variables "title" (the product's name) and "page" (the page's
// name without extension). Files are read at every call, so an edited page shows at the
// next reload. `values` are further text variables of both; a value left out is absent, so a
// "{{#name}}...{{/name}}" section shows only when the value is given.
using PageValues = std::map<std::string, std::string>;
std::string renderPage(const std::filesystem::path& pageFile, const PageValues& values = {});

}  // namespace velorin::bridge
