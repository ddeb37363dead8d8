#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorl {

struct WindowSettings {
  std::string_view label = "main";
  std::string_view title = "Quorl Player";
  int width = 1120;
  int height = 760;
  int minWidth = 860;
  int minHeight = 620;
  bool resizable = true;
  bool developerTools = false;
};

struct AppConfig {
  std::string_view productName = "Quorl Player";
  std::string_view version = "0.1.0";
  std::string_view identifier = "app.quorl.player";
  // The desktop's media controls find the player as org.mpris.MediaPlayer2.<this>.
  std::string_view mediaPlayerName = "quorl";
  // The page's own origin; the one place where its scheme and host are written down.
  std::string_view scheme = "quorl";
  std::string_view host = "localhost";
  WindowSettings window;
  // The purr the engine plays between songs, from the embedded assets.
  std::string_view purrBumper = "/purrs/cat-purr-active-loop.wav";

  std::string origin() const { return std::string(scheme) + "://" + std::string(host); }
  std::string pageUrl() const { return origin() + "/index.html"; }
};

// The policy sent with every served document. `scriptHashes` are Base64 SHA-256 digests of the
// injected initialisation scripts; `localFileOrigin` is the loopback origin of the local-file
// server, which the page reads covers and uploads files through.
std::string contentSecurityPolicy(std::span<const std::string> scriptHashes,
                                  std::string_view localFileOrigin);

}  // namespace quorl
