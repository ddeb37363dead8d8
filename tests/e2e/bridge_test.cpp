// The page's calls to the host over the real bridge: the two commands with real files, the
// refusal of malformed calls and of commands the page may not make, and event subscriptions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "lib/bridge_commands.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::home;
using fixtures::invoke;
using nlohmann::json;

TEST(Bridge, AnswersCommandsAndDeliversEventsToCurrentSubscribers) {
  // Neither names a file nor asks for anything the launch would carry out.
  const std::vector<std::string> kStartArguments = {"--unknown-option", "two words"};
  const auto folder = home() / "Music" / "Resolve";
  fixtures::writeFile(folder / "a.wav", "RIFF");
  fixtures::writeFile(folder / "Loud.MP3", "ID3");
  fixtures::writeFile(folder / "caf\xc3\xa9.flac", "fLaC");
  fixtures::writeFile(folder / "notes.txt", "not audio");
  fixtures::writeFile(folder / "data.bin", "not audio");
  fs::create_directories(folder / "album.ogg");
  fs::create_symlink(folder / "a.wav", folder / "track");
  fs::create_symlink(folder / "data.bin", folder / "disguised.mp3");
  const auto canonical = fs::canonical(folder).string();
  const auto file = [&](const std::string& name) {
    return json{{"path", canonical + "/" + name}, {"name", name}};
  };

  runPlayer(
      [&](Page& page) {
        const json paths = {
            "a.wav",                              // relative to cwd
            "../Resolve/Loud.MP3",                // through ".." and in capitals
            (folder / "notes.txt").string(),      // not audio: left out
            (folder / "track").string(),          // a link: judged and named by its target
            (folder / "missing.wav").string(),    // left out
            (folder / "album.ogg").string(),      // a folder: left out
            (folder / "disguised.mp3").string(),  // a link to a file that is not audio: left out
            (folder / "caf\xc3\xa9.flac").string(),
            "a.wav",  // named again: answered again
        };
        const auto resolved = invoke(page, "resolve_audio_files",
                                     json{{"paths", paths}, {"cwd", folder.string()}}.dump());
        EXPECT_EQ(resolved, (json{{"ok", true},
                                  {"value",
                                   {file("a.wav"), file("Loud.MP3"), file("a.wav"),
                                    file("caf\xc3\xa9.flac"), file("a.wav")}}}));

        // The arguments this process was started with, after the program's path.
        EXPECT_EQ(
            invoke(page, "get_initial_cli_request", "{}"),
            (json{{"ok", true},
                  {"value", {{"args", kStartArguments}, {"cwd", fs::current_path().string()}}}}));

        // Events: an unsubscribed handler hears nothing, and nothing is kept for later subscribers.
        page.eval(R"js(
      window.heard = { kept: [], dropped: [] };
      window.__QUORL_EVENTS__.listen("cli-request", (e) => window.heard.kept.push(e.payload));
      const stop = window.__QUORL_EVENTS__.listen("cli-request", (e) => window.heard.dropped.push(e.payload));
      stop();
    )js");
        // A later launch is the host's way to emit.
        std::string program = playerExecutable();
        std::string argument = "pause";
        // Text that must reach the page as it was, whatever the script that carries it.
        std::string text = "\"quoted\" back\\slash \xe2\x80\xa8 \xf0\x9f\x98\x80 </script>";
        char* argv[] = {program.data(), argument.data(), text.data(), nullptr};
        GPid pid = 0;
        ASSERT_TRUE(g_spawn_async(home().c_str(), argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr));
        int status = -1;
        ASSERT_TRUE(spinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                              std::chrono::seconds(60)));
        ASSERT_TRUE(page.waitFor("window.heard.kept.length === 1"));
        EXPECT_EQ(
            page.eval("return window.heard;"),
            (json{{"kept",
                   {{{"args", {program, "pause", text}}, {"cwd", fs::canonical(home()).string()}}}},
                  {"dropped", json::array()}}));

        // A subscriber that comes after an emission is not given it.
        page.eval(R"js(
      window.late = [];
      window.__QUORL_EVENTS__.listen("cli-request", (e) => window.late.push(e.payload));
    )js");
        EXPECT_EQ(page.eval("return window.late;"), json::array());
      },
      kStartArguments);
}

TEST(Bridge, RefusesMalformedCallsAndCommandsThePageMayNotMake) {
  runPlayer([](Page& page) {
    struct Case {
      const char* what;
      std::string command;
      std::string args;
    };
    const std::vector<Case> refused = {
        {"no arguments", "resolve_audio_files", "{}"},
        {"no cwd", "resolve_audio_files", R"({paths: ["a.wav"]})"},
        {"no paths", "resolve_audio_files", R"({cwd: "/"})"},
        {"paths not a list", "resolve_audio_files", R"({paths: "a.wav", cwd: "/"})"},
        {"a path that is not text", "resolve_audio_files", R"({paths: ["a.wav", 3], cwd: "/"})"},
        {"cwd not text", "resolve_audio_files", R"({paths: ["a.wav"], cwd: null})"},
        {"arguments not an object", "resolve_audio_files", R"([["a.wav"], "/"])"},
        {"an unknown command", "open_everything", "{}"},
        {"a near miss of a command's name", "Resolve_Audio_Files", R"({paths: [], cwd: "/"})"},
        {"a dialog operation the page does not use", "dialog|save", "{}"},
        {"a store operation the page does not use", "store|delete", R"({rid: 1, key: "prefs"})"},
        {"another service", "fs|read_text_file", R"({path: "/etc/passwd"})"},
    };
    for (const auto& c : refused) {
      auto got = invoke(page, c.command, c.args);
      EXPECT_EQ(got["ok"], false) << c.what << ": " << got.dump();
      EXPECT_TRUE(got["error"].is_string() && !got["error"].get<std::string>().empty()) << c.what;
    }
    // Messages that are not a call at all.
    for (const char* message : {"\"resolve_audio_files\"", "{}", "{cmd: 7}", "null"}) {
      const auto got = page.eval("try { await window.webkit.messageHandlers.quorl.postMessage(" +
                                 std::string(message) +
                                 "); return 'answered'; } catch (e) { return 'refused'; }");
      EXPECT_EQ(got, "refused") << message;
    }
    // The empty list is a call like any other.
    EXPECT_EQ(invoke(page, "resolve_audio_files", R"({paths: [], cwd: ""})"),
              (json{{"ok", true}, {"value", json::array()}}));
  });
}

TEST(Bridge, RefusesArgumentsNestedTooDeeplyForEveryCommand) {
  runPlayer([](Page& page) {
    // Ten thousand levels: far past any stack a recursive copy could use.
    page.eval("let deep = []; for (let i = 0; i < 10000; i++) deep = [deep]; window.deep = deep;");
    for (const auto name : command::pageCommands) {
      const std::string command(name);
      for (const char* args :
           {"window.deep", "{rid: 1, key: 'k', path: 'p.json', value: window.deep}"}) {
        const auto got = invoke(page, command, args);
        EXPECT_EQ(got["ok"], false) << command << " " << args << ": " << got.dump();
        EXPECT_NE(got["error"].get<std::string>().find("nested"), std::string::npos)
            << command << " " << args << ": " << got.dump();
      }
    }
    // A value as deep as a store may hold still goes through, and the host is still there.
    page.eval("let ok = 1; for (let i = 0; i < 255; i++) ok = [ok]; window.deepest = ok;");
    const auto store = invoke(page, "store|load", R"({path: "deep.json"})");
    ASSERT_EQ(store["ok"], true) << store.dump();
    EXPECT_EQ(invoke(page, "store|set",
                     "{rid: " + store["value"].dump() + ", key: 'k', value: window.deepest}"),
              (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(invoke(page, "resolve_audio_files", R"({paths: [], cwd: ""})"),
              (json{{"ok", true}, {"value", json::array()}}));
  });
}

TEST(Bridge, TakesCallsOnlyFromTheTopFrame) {
  runPlayer([](Page& page) {
    // What a frame gets when it posts a call to the message handler itself.
    page.eval(R"js(
      window.postFrom = async (frameWindow) => {
        try {
          await frameWindow.webkit.messageHandlers.quorl.postMessage(
              { cmd: "store|load", args: { path: "frame.json" } });
          return "answered";
        } catch (e) {
          return String(e?.message ?? e);
        }
      };
      window.frameOf = (setUp) => new Promise((resolve) => {
        const frame = document.createElement("iframe");
        setUp(frame);
        frame.onload = () => resolve(frame);
        setTimeout(() => resolve(frame), 3000);
        document.body.append(frame);
      });
    )js");
    const auto probe = page.eval(R"js(
      const frame = await frameOf((f) => { f.srcdoc = "<p>same origin</p>"; });
      return {
        top: await postFrom(window),
        sameOrigin: await postFrom(frame.contentWindow),
        tokenInTop: "__QUORL_FRAME_TOKEN__" in window,
        tokenInFrame: "__QUORL_FRAME_TOKEN__" in frame.contentWindow,
        bridgeInFrame: "__QUORL_IPC__" in frame.contentWindow,
      };
    )js");
    // The handler itself reached from the top frame or a same-origin frame, without the token
    // the top frame's own script took out of reach at its start.
    const std::string refused = "refused: the caller is not the page's top frame";
    EXPECT_EQ(probe, (json{{"top", refused},
                           {"sameOrigin", refused},
                           {"tokenInTop", false},
                           {"tokenInFrame", false},
                           {"bridgeInFrame", false}}));
    // The page's own way to call still works.
    EXPECT_EQ(invoke(page, "resolve_audio_files", R"({paths: [], cwd: ""})")["ok"], true);

    // A data: frame's script is kept from running by the page's policy, so nothing it posts is
    // ever answered; a blob: frame's handler, reached from the page, is refused like any other.
    // A frame's script that ran would have said so to the page while its frame loaded: the page's
    // own message, posted once both frames have loaded, comes after that one in the same queue.
    const auto opaque = page.eval(R"js(
      const seen = [];
      let last;
      const lastSeen = new Promise((resolve) => { last = resolve; });
      addEventListener("message", (e) => e.data === "last" ? last() : seen.push(String(e.data)));
      const script = "<script>parent.postMessage('ran', '*');" +
        "webkit.messageHandlers.quorl.postMessage({cmd: 'store|load', args: {path: 'frame.json'}})" +
        ".then(() => parent.postMessage('answered', '*'), (e) => parent.postMessage(String(e.message), '*'));<\/script>";
      const data = await frameOf((f) => { f.src = "data:text/html," + encodeURIComponent(script); });
      const blob = await frameOf((f) => {
        f.src = URL.createObjectURL(new Blob([script], { type: "text/html" }));
      });
      postMessage("last", "*");
      await lastSeen;
      let blobAccess;
      try { blobAccess = await postFrom(blob.contentWindow); } catch (e) { blobAccess = "no access: " + e; }
      return { seen, blobAccess };
    )js");
    EXPECT_EQ(opaque, (json{{"seen", json::array()}, {"blobAccess", refused}}));
    EXPECT_FALSE(fs::exists(fixtures::home() / ".local/share/app.quorl.player/frame.json"));
  });
}

TEST(Bridge, ALoneSurrogateInACallReadsAsTheReplacementCharacter) {
  runPlayer([](Page& page) {
    const auto store = invoke(page, "store|load", R"({path: "text.json"})");
    ASSERT_EQ(store["ok"], true) << store.dump();
    const auto rid = store["value"].dump();
    EXPECT_EQ(invoke(page, "store|set",
                     "{rid: " + rid + R"(, key: "a\ud800b", value: ["\udc00", "\ud83d\ude00"]})"),
              (json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(invoke(page, "store|get", "{rid: " + rid + R"(, key: "a\ufffdb"})"),
              (json{{"ok", true}, {"value", {{"\xEF\xBF\xBD", "\xF0\x9F\x98\x80"}, true}}}));
  });
}

}  // namespace
}  // namespace quorl::e2e
