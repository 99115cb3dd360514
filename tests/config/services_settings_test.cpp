/*
 * Checks how services.ini becomes a ServicesSettings value: defaults without a file, values
 * converted to their units, and a SettingsError for a value that is not allowed. Unknown keys and
 * sections only print a warning. The fixture writes a text to a temporary file and reads it back
 * through readServicesSettings, so file access and parsing take part in the tests.
 */
#include "config/services_settings.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

class ServicesSettingsTest : public ::testing::Test {
 protected:
  // Replaces the file on each call, so a test can try many texts one after another.
  ServicesSettings read(const std::string& text) {
    common::writeFileAtomically(file(), text);
    return readServicesSettings(file());
  }
  // The path stays the same throughout a test, which lets the checks look for it in messages. The
  // file does not exist until read() writes it.
  std::filesystem::path file() const { return dir_.path() / "services.ini"; }

 private:
  velorin::testing::TempDir dir_;
};

TEST_F(ServicesSettingsTest, MissingFileGivesTheDefaults) {
  // Calls the reader directly, because read() would create the file first.
  const auto settings = readServicesSettings(file());
  EXPECT_EQ(settings.services.helixUrl, "https://api.twitch.tv/helix/");
  EXPECT_EQ(settings.services.oauthUrl, "https://id.twitch.tv/oauth2/");
  EXPECT_EQ(settings.services.chatHost, "irc.chat.twitch.tv");
  EXPECT_EQ(settings.services.chatPort, 6697);
  EXPECT_EQ(settings.ui.host, "127.0.0.1");
  EXPECT_EQ(settings.ui.port, 0);
  EXPECT_EQ(settings.ui.window, WindowMode::Auto);
  // The limit is 2147483648 bytes, one more than a 32-bit signed int can hold, hence the ULL.
  EXPECT_EQ(settings.ui.uploadLimit, 2048ULL * 1024 * 1024);
}

TEST_F(ServicesSettingsTest, ReadsEveryKey) {
  // Where the test above checks a default, the value here differs from it, so a key that is not
  // read shows up. The addresses end in no slash, one slash or two on purpose.
  const auto settings = read(
      "[services]\n"
      "oauth_url = http://127.0.0.1:9000/oauth2\n"
      "helix_url = http://127.0.0.1:9000/helix//\n"
      "v5_url = http://127.0.0.1:9000/v5/\n"
      "tmi_url = http://127.0.0.1:9000/tmi\n"
      "bttv_api_url = http://127.0.0.1:9000/bttv\n"
      "bttv_cdn_url = http://127.0.0.1:9000/cdn\n"
      "sub_emotes_url = https://subs.example\n"
      "ffz_api_url = http://localhost:9000/ffz\n"
      "twitch_emote_cdn_url = http://127.0.0.1:9000/twitch-cdn\n"
      "chat_host = 127.0.0.1\n"
      "chat_port = 7000\n"
      "chat_tls = false\n"
      "[live]\n"
      "poll_seconds = 2\n"
      "vod_check_seconds = 3\n"
      "vod_search_minutes = 4\n"
      "[ui]\n"
      "host = ::1\n"
      "port = 8080\n"
      "window = none\n"
      "upload_limit_mb = 5\n"
      "[sandbox]\n"
      "live_speed = 30\n");
  // An address ends in exactly one slash after reading: one is added here, the two of helix_url
  // shrink to one, and that of v5_url stays.
  EXPECT_EQ(settings.services.oauthUrl, "http://127.0.0.1:9000/oauth2/");
  EXPECT_EQ(settings.services.helixUrl, "http://127.0.0.1:9000/helix/");
  EXPECT_EQ(settings.services.v5Url, "http://127.0.0.1:9000/v5/");
  EXPECT_EQ(settings.services.tmiUrl, "http://127.0.0.1:9000/tmi/");
  EXPECT_EQ(settings.services.bttvApiUrl, "http://127.0.0.1:9000/bttv/");
  EXPECT_EQ(settings.services.bttvCdnUrl, "http://127.0.0.1:9000/cdn/");
  EXPECT_EQ(settings.services.subEmotesUrl, "https://subs.example/");
  EXPECT_EQ(settings.services.ffzApiUrl, "http://localhost:9000/ffz/");
  EXPECT_EQ(settings.services.twitchEmoteCdnUrl, "http://127.0.0.1:9000/twitch-cdn/");
  EXPECT_EQ(settings.services.chatHost, "127.0.0.1");
  EXPECT_EQ(settings.services.chatPort, 7000);
  // Turning TLS off is accepted only because chat_host is a loopback address in the same text.
  // Without that line the value is refused, as the next test shows.
  EXPECT_FALSE(settings.services.chatTls);
  EXPECT_EQ(settings.live.pollInterval, std::chrono::seconds(2));
  EXPECT_EQ(settings.live.vodCheckInterval, std::chrono::seconds(3));
  EXPECT_EQ(settings.live.vodSearchTime, std::chrono::minutes(4));
  EXPECT_EQ(settings.ui.host, "::1");
  EXPECT_EQ(settings.ui.port, 8080);
  EXPECT_EQ(settings.ui.window, WindowMode::None);
  // The file counts in megabytes and the setting in bytes: 5 becomes 5242880.
  EXPECT_EQ(settings.ui.uploadLimit, 5U * 1024 * 1024);
  EXPECT_EQ(settings.sandbox.liveSpeed, 30);
}

TEST_F(ServicesSettingsTest, RefusesInvalidValuesNamingFileKeyAndWhatIsAllowed) {
  // Several values sit just outside their range, such as 0 and 601 for a live_speed of 1 to 600.
  // Port 0 is refused for chat_port but allowed for the port of [ui]. The UI host must be a
  // numeric loopback address, so even localhost is refused.
  const struct {
    std::string text;
    std::string key;
    std::string allowed;
  } cases[] = {
      {"[services]\nhelix_url = ftp://x\n", "helix_url", "an http:// or https:// address"},
      {"[services]\nv5_url = https://\n", "v5_url", "an http:// or https:// address"},
      {"[services]\ntmi_url = http://a b\n", "tmi_url", "an http:// or https:// address"},
      {"[services]\nchat_port = 0\n", "chat_port", "a port number from 1 to 65535"},
      {"[services]\nchat_port = 70000\n", "chat_port", "a port number from 1 to 65535"},
      {"[services]\nchat_host =\n", "chat_host", "a host name or address"},
      {"[services]\nchat_tls = no\n", "chat_tls", "true, or false for a chat server"},
      {"[services]\nchat_tls = false\n", "chat_tls", "false only with a loopback address"},
      {"[live]\npoll_seconds = 0\n", "poll_seconds", "a whole number of seconds"},
      {"[live]\nvod_search_minutes = 1441\n", "vod_search_minutes", "a whole number of minutes"},
      {"[ui]\nhost = 0.0.0.0\n", "host", "a loopback address"},
      {"[ui]\nhost = 192.168.1.2\n", "host", "a loopback address"},
      {"[ui]\nhost = localhost\n", "host", "a loopback address"},
      {"[ui]\nport = -1\n", "port", "a port number from 0 to 65535"},
      {"[ui]\nport = 80a\n", "port", "a port number from 0 to 65535"},
      {"[ui]\nupload_limit_mb = 0\n", "upload_limit_mb", "a whole number of megabytes"},
      {"[ui]\nupload_limit_mb = 1048577\n", "upload_limit_mb", "a whole number of megabytes"},
      {"[ui]\nupload_limit_mb = 1.5\n", "upload_limit_mb", "a whole number of megabytes"},
      {"[ui]\nwindow = firefox\n", "window", "auto, chrome, edge, default or none"},
      {"[sandbox]\nlive_speed = 0\n", "live_speed", "a whole number from 1 to 600"},
      {"[sandbox]\nlive_speed = 601\n", "live_speed", "a whole number from 1 to 600"},
  };
  for (const auto& c : cases) {
    try {
      read(c.text);
      // Reached only when read() did not throw. The failure is recorded and the loop goes on with
      // the next case.
      ADD_FAILURE() << c.text;
    } catch (const SettingsError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(file().string()), std::string::npos) << message;
      // The space in front keeps the key port from matching inside chat_port.
      EXPECT_NE(message.find(" " + c.key + " = "), std::string::npos) << message;
      // A search and not a comparison, so the message may say more after this text, such as the
      // exact range.
      EXPECT_NE(message.find("allowed: " + c.allowed), std::string::npos) << message;
    }
  }
  // A file that breaks the ini rules, here with a repeated key, must also end in a SettingsError.
  EXPECT_THROW(read("[ui]\nport = 1\nport = 2\n"), SettingsError);
}

TEST_F(ServicesSettingsTest, WarnsAboutUnknownKeysAndSections) {
  // The capture must exist before read() runs, since the warnings are printed during the reading.
  velorin::testing::ConsoleCapture printed;
  const auto settings = read("[ui]\nwindow = chrome\ncolour = red\n[extra]\nx = 1\n");
  const std::string output = printed.text();
  EXPECT_EQ(settings.ui.window, WindowMode::Chrome);
  // The unknown section gives one warning for itself and none for its key x. The valid window
  // value next to the unknown key still takes effect.
  EXPECT_EQ(output, "Warning: " + file().string() +
                        ": unknown key \"colour\" in section [ui] is ignored\n"
                        "Warning: " +
                        file().string() + ": unknown section [extra] is ignored\n");
}

}  // namespace
}  // namespace velorin::config
