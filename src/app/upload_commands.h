#pragma once

#include <memory>
#include <string>

#include "app/registry_commands.h"
#include "bridge/page_functions.h"
#include "bridge/upload.h"

namespace velorin::app {

// Analyses a chat file that a page uploaded, for the registered channel that the upload's
// "channel" parameter names; "name" is the file's name as the page knows it, used in
// messages and as a stand-in title, never as a path. The analysis runs as a job of the
// registry on a background thread of its own, which the program does not wait for, and
// ends by calling the page function videoHandler with the job result record, as a clip
// request does.
//
// Answers once the job has entered the registry's bookkeeping: {"id": the video id it runs
// under}; or, when it ended before that (the file's start could not be read), its job result
// record. With a "video" parameter (a video id) the file is analysed as that video of the
// channel: a file that names another video fails, and Twitch's listing of the video gives
// the start of a file that times its messages from the start only. An upload that names no
// registered channel, or comes before initDavuDov, is
// answered {"error": text} with status 400, 404 or 409 and starts nothing.
bridge::UploadAnswer analyseUpload(const Bot& bot, std::shared_ptr<bridge::PageFunctions> pages,
                                   bridge::Upload upload);

// The name a page gave an uploaded file, fit for messages: its last path component,
// without control characters, at most 200 bytes (whole characters); "chat file" when
// nothing is left.
std::string uploadedFileName(const std::string& given);

}  // namespace velorin::app
