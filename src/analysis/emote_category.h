#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::analysis {

// What the analysis reads of an emote category: its type name and whether a chat text holds
// one of its emotes. Edits to the emotes reach a running detector at once.
class EmoteCategory {
 public:
  virtual std::string getType() const = 0;
  // True when at least one word of the text (words being separated by runs of Unicode
  // white space) is one of the emotes.
  virtual bool checkIfAnyWordIsEmote(std::string_view text) const = 0;

 protected:
  ~EmoteCategory() = default;
};

using EmoteCategories = std::vector<std::shared_ptr<const EmoteCategory>>;

}  // namespace velorin::analysis
