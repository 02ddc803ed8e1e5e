#pragma once
// The Help menu's update check: download the release feed over HTTPS (WinINet), read it with
// UpdateFeed, and tell the person in a message box, offering the release page when a newer version
// exists. Manual only and synchronous on the UI thread, so every wait is bounded: 10 s to connect,
// 10 s per read, and the whole download within an overall deadline (a server that trickles a byte now
// and then cannot hold the window for longer).
#include <chrono>
#include <string>
#include <string_view>

#include <windows.h>

namespace ormolite::shell {

class Updates {
public:
    struct Limits {
        std::chrono::milliseconds ConnectTimeout{10000};
        std::chrono::milliseconds ReadTimeout{10000};
        std::chrono::milliseconds Deadline{30000};
        // Tests serve the feed from 127.0.0.1 without TLS; the program itself only ever asks over https.
        bool AllowPlainHttpToLoopback = false;
    };

    // The address of the feed published with every release: set by the release build
    // (-DORMOLITE_UPDATE_FEED=https://...); a build without one asks a name that never resolves and so
    // reports that it could not check.
    static std::string_view FeedAddress();

    // The program's own version ("0.0.0-dev" for a build without one).
    static const std::string& Version();
    // The feed's text; IoError on every failure ("InternetOpenUrl failed (12029)", "the update feed is too
    // large", "the update feed took too long", "the update feed must come over https").
    static std::string Fetch(std::string_view address) { return Fetch(address, Limits{}); }
    static std::string Fetch(std::string_view address, const Limits& limits);
    // The whole command; `window` owns the message boxes.
    static void Check(HWND window);
};

}  // namespace ormolite::shell
