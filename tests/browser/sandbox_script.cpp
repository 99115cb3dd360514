// Prints the sandbox world as the browser journey checks it, as JSON: per channel its id,
// display name and VODs, and per VOD the scripted moments of its chat replay (kind, mood,
// start and length in seconds, whether it is to be found); and the preloaded categories.
#include <boost/json.hpp>

#include <cstdio>

#include "sandbox/world.h"

int main() {
  namespace json = boost::json;
  using namespace velorin::sandbox;
  const World world = makeWorld();
  json::array channels;
  for (const auto& channel : world.channels) {
    json::array videos;
    for (const auto& video : channel.videos) {
      json::array moments;
      for (const auto& moment : video.moments)
        moments.push_back({{"kind", kindName(moment.kind)},
                           {"mood", moodName(moment.mood)},
                           {"start", moment.start},
                           {"length", moment.length},
                           {"highlight", moment.isHighlight()}});
      videos.push_back({{"id", video.id},
                        {"title", video.title},
                        {"duration", video.duration},
                        {"deleted", video.deleted},
                        {"refused", video.replayRefused},
                        {"breaksOnce", video.pageFailingOnce.has_value()},
                        {"moments", std::move(moments)}});
    }
    channels.push_back(
        {{"id", channel.id}, {"name", channel.displayName}, {"videos", std::move(videos)}});
  }
  json::object categories;
  for (const auto& [type, emotes] : world.preloadedCategories())
    categories[type] = json::value_from(emotes);
  const json::object out{{"channels", std::move(channels)},
                         {"preloaded", world.preloadedChannel().id},
                         {"categories", std::move(categories)}};
  std::puts(json::serialize(out).c_str());
}
