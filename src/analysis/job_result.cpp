#include "analysis/job_result.h"

#include <boost/json.hpp>

namespace velorin::analysis {

namespace json = boost::json;

void tag_invoke(json::value_from_tag, json::value& value, const JobResult& result) {
  json::object record{{"status", result.status}, {"msg", result.msg}};
  if (result.id) record["id"] = *result.id;
  if (result.channelId) record["channelId"] = *result.channelId;
  value = std::move(record);
}

void tag_invoke(json::value_from_tag, json::value& value, const JobProgress& progress) {
  json::object record{{"id", progress.id},
                      {"channelId", progress.channelId},
                      {"comments", progress.comments},
                      {"offset", progress.offset},
                      {"duration", progress.duration}};
  if (progress.bytesRead) record["bytesRead"] = *progress.bytesRead;
  if (progress.size) record["size"] = *progress.size;
  value = std::move(record);
}

}  // namespace velorin::analysis
