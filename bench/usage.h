// What a process and everything it started use, read from /proc: CPU time, proportional memory
// (PSS, each shared page split between the processes that map it, those outside the family too),
// and the memory the family holds with each page counted once. And a wait that adds no work of its
// own to the process it runs in, for measuring a player that runs there.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorl::bench {

// The fields of a stat file (/proc/PID/stat, or a thread's /proc/PID/task/TID/stat) after the
// command name, which may itself hold spaces.
inline std::vector<std::string> statFields(const std::string& path) {
  std::ifstream stat(path);
  std::string line;
  if (!std::getline(stat, line)) return {};
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The process and every process it started, WebKit's web and network processes among them.
inline std::vector<int> familyOf(int root) {
  std::map<int, int> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto fields = statFields("/proc/" + name + "/stat");
    if (fields.size() > 1) parents[std::stoi(name)] = std::stoi(fields[1]);
  }
  std::set<int> family{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (family.contains(parent) && family.insert(pid).second) grew = true;
    }
  }
  return {family.begin(), family.end()};
}

// A process's name as the kernel keeps it (at most 15 characters), one word.
inline std::string processName(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  for (auto& c : name) c = c == ' ' ? '_' : c;
  return name;
}

// `value` of each process of `root`'s family, summed in all ("all"), for `root` itself ("host")
// and for the others by name.
inline std::map<std::string, double> byProcess(int root, double (*value)(int pid)) {
  std::map<std::string, double> sums;
  for (int pid : familyOf(root)) {
    const double measured = value(pid);
    sums[pid == root ? "host" : processName(pid)] += measured;
    sums["all"] += measured;
  }
  return sums;
}

// CPU seconds, user and system, a process or thread has used so far, from its stat file.
inline double cpuSecondsIn(const std::string& statPath) {
  const auto fields = statFields(statPath);
  if (fields.size() <= 12) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double cpuSeconds(int pid) { return cpuSecondsIn("/proc/" + std::to_string(pid) + "/stat"); }

// One "Key: N kB" line of the process's smaps_rollup, in MB.
inline double rollupMb(int pid, const std::string& key) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024;
  }
  return 0;
}

// The process's PSS in MB.
inline double pssMb(int pid) { return rollupMb(pid, "Pss:"); }

// The process's share of anonymous memory in MB: its heaps, without the pages of the libraries it
// maps, whose share moves with how many other processes on the machine map them too.
inline double anonPssMb(int pid) { return rollupMb(pid, "Pss_Anon:"); }

// `root`'s family's memory in MB, by process as byProcess() names them (and "all"): each
// process's anonymous and shared memory by its PSS, and each part of a file the family maps (a
// library's code and data) counted once, with the process that holds most of it. PSS alone splits
// a library's pages between every process on the machine that maps them, so on a machine where
// other programs start and end, the family's share of WebKit's and GStreamer's libraries moves by
// tens of MB between two readings a minute apart while what the family holds stays the same.
inline std::map<std::string, double> memoryMb(int root) {
  const auto kB = [](const std::string& line) {
    return std::stod(line.substr(line.find(':') + 1));
  };
  std::map<std::string, double> sums;
  // The resident pages of each part of a file, by the file's device, inode and offset: the most
  // any process holds, and which process that is.
  std::map<std::string, std::pair<double, std::string>> files;
  for (int pid : familyOf(root)) {
    const auto name = pid == root ? std::string("host") : processName(pid);
    const auto proc = "/proc/" + std::to_string(pid);
    std::ifstream rollup(proc + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.starts_with("Pss_Anon:") || line.starts_with("Pss_Shmem:")) sums[name] += kB(line);
    }
    std::ifstream smaps(proc + "/smaps");
    std::string part;  // the file part the lines below describe, if the mapping is one
    double resident = 0;
    const auto close = [&] {
      if (!part.empty() && resident > files[part].first) files[part] = {resident, name};
      part.clear();
    };
    for (std::string line; std::getline(smaps, line);) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      if (line.find(':') > line.find(' ')) {  // a mapping's first line, not a "Key: value" one
        close();
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // Files on disk only: shared memory (System V, memfd, /dev/shm) is in Pss_Shmem.
        const bool onDisk = path.starts_with('/') && !path.starts_with("/SYSV") &&
                            !path.starts_with("/memfd:") && !path.starts_with("/dev/") &&
                            !path.ends_with("(deleted)") && inode != "0";
        if (onDisk) part = device + ":" + inode + ":" + offset;
        resident = 0;
      } else if (!part.empty() && line.starts_with("Rss:")) {
        resident += kB(line);
      } else if (!part.empty() && line.starts_with("Anonymous:")) {
        resident -= kB(line);  // copied on write: in Pss_Anon
      }
    }
    close();
  }
  for (const auto& [part, held] : files) sums[held.second] += held.first;
  for (auto& [name, value] : sums) value /= 1024;
  double all = 0;
  for (const auto& [name, value] : sums) all += value;
  sums["all"] = all;
  return sums;
}

// Starts a program (found on PATH) in `folder` with its output dropped, for the caller to end and
// reap; 0 when it cannot start.
inline GPid startQuietly(std::vector<std::string> args, const std::string& folder = ".") {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  g_spawn_async(folder.c_str(), argv.data(), nullptr,
                GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                            G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid, nullptr);
  return pid;
}

// Lets the main loop run for `duration` and nothing else: the harness's own waits wake it every
// few milliseconds to look at their conditions, which would be counted as the player's work.
inline void rest(std::chrono::milliseconds duration) {
  bool over = false;
  g_timeout_add_once(
      static_cast<guint>(duration.count()), [](gpointer over) { *static_cast<bool*>(over) = true; },
      &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

// A thread's name as its process and the kernel know it, one word of letters, digits, '-' and
// '_', with a trailing number as N: the numbered workers of one pool add up under one name.
inline std::string threadName(int process, const std::string& thread) {
  std::ifstream comm("/proc/" + std::to_string(process) + "/task/" + thread + "/comm");
  std::string name;
  std::getline(comm, name);
  for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  const auto digits = name.find_last_not_of("0123456789");
  if (digits != std::string::npos && digits + 1 < name.size())
    name = name.substr(0, digits + 1) + "N";
  return name;
}

// CPU seconds each thread of `root`'s family has used so far, summed by "process:thread" (the
// process as byProcess() names it); a thread that ends meanwhile drops out.
inline std::map<std::string, double> byThread(int root) {
  std::map<std::string, double> sums;
  for (int pid : familyOf(root)) {
    const auto process = pid == root ? std::string("host") : processName(pid);
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      const auto thread = task.path().filename().string();
      // The main thread by its role: threads started unnamed take the process's name.
      const auto name = thread == std::to_string(pid) ? "main" : threadName(pid, thread);
      sums[process + ":" + name] += cpuSecondsIn(task.path().string() + "/stat");
    }
  }
  return sums;
}

// The share of one core, in per cent, the processes of `root`'s family use over `duration`, by
// process as byProcess() sums them, and by thread as byThread() does.
struct Usage {
  std::map<std::string, double> processes, threads;
};

inline Usage usageOver(int root, std::chrono::milliseconds duration) {
  Usage before{byProcess(root, cpuSeconds), byThread(root)};
  const gint64 start = g_get_monotonic_time();
  rest(duration);
  const double elapsed = double(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
  Usage after{byProcess(root, cpuSeconds), byThread(root)};
  for (auto [shares, earlier] : {std::pair{&after.processes, &before.processes},
                                 std::pair{&after.threads, &before.threads}}) {
    for (auto& [name, seconds] : *shares) seconds = 100 * (seconds - (*earlier)[name]) / elapsed;
  }
  return after;
}

inline std::map<std::string, double> percentOfCore(int root, std::chrono::milliseconds duration) {
  return usageOver(root, duration).processes;
}

// Lets the player settle, as a user's would have before doing anything: until its processes
// have been all but idle for half a second (at most 20 s). Just after its start the web process
// builds its drawing shaders for some seconds (from scratch in the benchmarks' session, which
// keeps no shader cache), and work measured meanwhile would share the cores with that.
inline void settle() {
  for (int look = 0; look < 40; ++look) {
    if (percentOfCore(getpid(), std::chrono::milliseconds(500))["all"] < 10) return;
  }
}

}  // namespace quorl::bench
