#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/emote_category.h"
#include "apiclient/helix/helix_owner.h"
#include "common/channel_id.h"
#include "results/results_store.h"

namespace velorin::analysis {

// What an analysis job needs of the registry that runs it: the Helix client and the app
// access token behind it, and the results store. The owner outlives the jobs it runs.
class JobOwner : public virtual apiclient::helix::HelixOwner {
 public:
  // Whether a token was ever obtained.
  virtual bool isOauthConfigured() const = 0;
  // Asks for a token (without a time limit of its own); may throw as the token request does.
  virtual void setupConfig() = 0;
  // Where the results of analysed videos go.
  virtual const results::ResultsStore& resultsStore() const = 0;

 protected:
  ~JobOwner() = default;
};

// What an analysis job reads of the channel whose VOD it analyses.
class AnalysedChannel {
 public:
  virtual common::ChannelId getId() const = 0;
  // The display name: the channel's folder.
  virtual const std::string& getName() const = 0;
  // The login, by which the job looks the user up (a display name may be in any script).
  virtual const std::string& getLogin() const = 0;
  // The channel's categories as they are now, in type name order.
  virtual std::vector<std::shared_ptr<const EmoteCategory>> getEmoteCategories() const = 0;

 protected:
  ~AnalysedChannel() = default;
};

}  // namespace velorin::analysis
