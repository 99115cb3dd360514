#include "bridge/templates.h"

#include "common/files.h"

#include <fmt/format.h>
#include <kainjow/mustache.hpp>

#include <map>

namespace velorin::bridge {
namespace {

using kainjow::mustache::data;
using kainjow::mustache::mustache;
using kainjow::mustache::partial;

constexpr std::string_view kLayout = "base";

std::map<std::string, std::string> readTemplates(const std::filesystem::path& folder) {
  std::map<std::string, std::string> templates;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    auto text = common::readWholeFile(entry.path());
    if (text) templates.emplace(entry.path().stem().string(), std::move(*text));
  }
  return templates;
}

std::string render(const std::string& text, const data& context, std::string_view name) {
  mustache view(text);
  if (!view.is_valid())
    throw TemplateError(fmt::format("Template {}: {}", name, view.error_message()));
  std::string rendered = view.render(context);
  if (!view.is_valid())
    throw TemplateError(fmt::format("Template {}: {}", name, view.error_message()));
  return rendered;
}

}  // namespace

std::string renderPage(const std::filesystem::path& pageFile, const PageValues& values) {
  const auto templates = readTemplates(pageFile.parent_path());
  const std::string name = pageFile.stem().string();
  const auto page = templates.find(name);
  if (page == templates.end()) throw TemplateError(fmt::format("Template {} not found", name));

  data context;
  for (const auto& [partialName, text] : templates)
    context.set(partialName, partial([&text = text] { return text; }));
  for (const auto& [key, value] : values)
    context.set(key, value);
  context.set("title", "Velorin");
  context.set("page", name);

  std::string content = render(page->second, context, name);
  const auto layout = templates.find(std::string(kLayout));
  if (layout == templates.end() || name == kLayout) return content;
  context.set("content", content);
  return render(layout->second, context, kLayout);
}

}  // namespace velorin::bridge
