// The README's Slurm job array, run on a single-node Slurm this test starts: munged with its own
// key and socket, slurmctld and slurmd with a slurm.conf of the test's own folder, all stopped by
// their process ids at the end. Skipped where they are not installed or do not start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace {

using testsupport::Quote;
using testsupport::TempDir;

// A TCP port of the loopback nobody listens on now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 from the zeroed address asks the kernel to choose an unused port; getsockname then
  // reads that choice back in network byte order. If bind or getsockname fails, port stays 0.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

// The first line a shell command prints.
std::string Output(const std::string& command) {
  std::string text;
  // All output is collected, newlines included, so callers trim it or search in it. A pipe that
  // cannot be opened gives an empty string.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

// The first indented block after the README's paragraph starting with heading, unindented.
std::string ReadmeBlock(const std::string& heading) {
  std::ifstream readme(std::string(ORVANEL_SOURCE_DIR) + "/README.md");
  std::string line, block;
  bool found = false;
  while (std::getline(readme, line)) {
    if (!found) {
      // rfind with position 0 matches only at the start of the line, so the heading's text further
      // along a line does not count.
      found = line.rfind(heading, 0) == 0;
      continue;
    }
    const bool indented = line.rfind("    ", 0) == 0;
    if (block.empty() && !indented) continue;  // the rest of the paragraph
    // The first line without four leading spaces ends the block, and that includes an empty line.
    if (!indented) break;
    block += line.substr(4) + "\n";
  }
  return block;
}

// Brings up munged, slurmctld and slurmd for each test and takes them down again. Start records
// each child in daemons, WaitFor holds SetUp until a daemon is usable, and TearDown works from the
// same list.
class SlurmBatchTest : public ::testing::Test {
 protected:
  // The order matters: munged's socket must exist before the Slurm daemons start, since slurm.conf
  // names it for authentication. Anything missing on the machine skips the test instead of failing
  // it.
  void SetUp() override {
    for (const char* tool : {"munged", "slurmctld", "slurmd", "sbatch", "sinfo"}) {
      if (testsupport::FindTool(tool).empty()) {
        GTEST_SKIP() << tool << " is not installed (Debian: slurm-wlm, munge)";
      }
    }
    if (geteuid() != 0) GTEST_SKIP() << "a private Slurm is started as root only";
    dir = folder.Sub("slurm");
    const std::string munge = folder.Sub("slurm/munge");
    // The key's folder is open to its owner alone, and the key itself becomes read-only once its
    // 1024 random bytes are written.
    chmod(munge.c_str(), 0700);
    testsupport::Bytes key(1024);
    std::ifstream("/dev/urandom", std::ios::binary)
        .read(reinterpret_cast<char*>(key.data()), static_cast<std::streamsize>(key.size()));
    testsupport::WriteFileBytes(munge + "key", key);
    chmod((munge + "key").c_str(), 0400);
    socketPath = munge + "socket";
    Start({"munged", "-F", "-f", "--key-file=" + munge + "key", "--socket=" + socketPath,
           "--pid-file=" + munge + "pid", "--log-file=" + dir + "munged.log",
           "--seed-file=" + munge + "seed"},
          dir + "munged.out");
    // The socket file appearing is the sign that munged is up; its captured output explains the
    // skip when it does not.
    if (!WaitFor([&] { return std::filesystem::exists(socketPath); })) {
      GTEST_SKIP() << "munged did not start: " << testsupport::ReadText(dir + "munged.out");
    }

    // The name is used for SlurmctldHost, for NodeName and for slurmd's -N, which have to agree,
    // so the trailing line end is cut off.
    host = Output("hostname -s");
    while (!host.empty() && (host.back() == '\n' || host.back() == '\r')) host.pop_back();
    // The node's processors as slurmd counts them: more would leave the node drained.
    std::string cpus = "1";
    // From "CPUs=8 Boards=1" the substring begins 5 characters after the match and ends before the
    // next space, giving "8". Without a match the count stays 1.
    const std::string hardware = Output("slurmd -C");
    if (const std::size_t at = hardware.find("CPUs="); at != std::string::npos) {
      cpus = hardware.substr(at + 5, hardware.find(' ', at) - at - 5);
    }
    std::ofstream conf(dir + "slurm.conf");
    // Addresses are on the loopback, and state, spool, logs and process id files lie in the test's
    // folder, so an installed Slurm's own files are not used. Accounting is off, which spares a
    // database daemon.
    conf << "ClusterName=orvaneltest\n"
         << "SlurmctldHost=" << host << "(127.0.0.1)\n"
         << "SlurmctldPort=" << FreePort() << "\nSlurmdPort=" << FreePort() << "\n"
         << "SlurmUser=root\nSlurmdUser=root\n"
         << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << socketPath << "\n"
         << "StateSaveLocation=" << folder.Sub("slurm/state") << "\n"
         << "SlurmdSpoolDir=" << folder.Sub("slurm/spool") << "\n"
         << "SlurmctldPidFile=" << dir << "slurmctld.pid\nSlurmdPidFile=" << dir << "slurmd.pid\n"
         << "SlurmctldLogFile=" << dir << "slurmctld.log\nSlurmdLogFile=" << dir << "slurmd.log\n"
         << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
         << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
         << "SchedulerType=sched/builtin\nJobCompType=jobcomp/none\n"
         << "JobAcctGatherType=jobacct_gather/none\n"
         << "AccountingStorageType=accounting_storage/none\nMpiDefault=none\n"
         << "ReturnToService=2\nInactiveLimit=0\nMinJobAge=10\n"
         << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
         << "PartitionName=test Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    // Closing flushes the file before the daemons read it.
    conf.close();
    // sinfo below and sbatch in the test inherit this variable and so talk to the private
    // controller; TearDown removes it.
    setenv("SLURM_CONF", (dir + "slurm.conf").c_str(), 1);
    Start({"slurmctld", "-D", "-f", dir + "slurm.conf"}, dir + "slurmctld.out");
    Start({"slurmd", "-D", "-f", dir + "slurm.conf", "-N", host}, dir + "slurmd.out");
    // The node reports idle once slurmd has registered with slurmctld, so this one check covers
    // both daemons.
    if (!WaitFor([&] { return Output("sinfo -h -o %t 2>/dev/null").rfind("idle", 0) == 0; })) {
      GTEST_SKIP() << "Slurm did not start:\n"
                   << testsupport::ReadText(dir + "slurmctld.out")
                   << testsupport::ReadText(dir + "slurmd.out");
    }
  }

  // GoogleTest also calls this after a skip in SetUp, so daemons started before the skip are ended
  // too.
  void TearDown() override {
    // The daemons in the reverse order, each by its process id.
    for (auto p = daemons.rbegin(); p != daemons.rend(); ++p) {
      kill(*p, SIGTERM);
      bool ended = false;
      // Up to 100 waits of 50 ms give each daemon about 5 seconds to end by itself before SIGKILL.
      for (int i = 0; i < 100 && !ended; ++i) {
        // With WNOHANG waitpid returns 0 while the child still runs and its id once it has been
        // reaped.
        ended = waitpid(*p, nullptr, WNOHANG) == *p;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(*p, SIGKILL);
        waitpid(*p, nullptr, 0);
      }
    }
    unsetenv("SLURM_CONF");
  }

  // Takes the arguments by value because it replaces the tool's name with its full path and execv
  // wants writable strings.
  void Start(std::vector<std::string> arguments, const std::string& log) {
    arguments[0] = testsupport::FindTool(arguments[0]);
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      // execv finds the end of the list by this null pointer.
      argv.push_back(nullptr);
      if (FILE* out = std::fopen(log.c_str(), "w")) {
        // Both output streams go to the log, which SetUp quotes in its skip messages.
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process.
      _exit(127);
    }
    // A failed fork returns -1 and must stay out of the list: kill(-1, SIGTERM) would signal every
    // process root may reach.
    if (child > 0) daemons.push_back(child);
  }

  // Polls ready every 100 ms and gives up after 20 seconds. The steady clock keeps the limit
  // independent of changes to the system time.
  template <typename Ready>
  static bool WaitFor(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  TempDir folder;
  std::string dir, socketPath, host;
  // Process ids in start order; TearDown walks them backwards so that munged ends last.
  std::vector<pid_t> daemons;
};

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, testsupport::Bytes>> Contents(const std::string& dir) {
  // The two lists are compared element by element, so names, bytes and their order must all agree.
  std::vector<std::pair<std::string, testsupport::Bytes>> all;
  for (const std::string& name : TempDir::Files(dir)) {
    all.emplace_back(name, testsupport::ReadFileBytes(dir + name));
  }
  return all;
}

// Runs the same manifest once locally and once as four array tasks, then compares the two output
// folders. One damaged pair shows that a failure is reported once and costs no other pair.
TEST_F(SlurmBatchTest, FourShardsOfAJobArrayWriteWhatOneRunWrites) {
  const std::string work = folder.Sub("work");
  folder.Sub("work/L");
  folder.Sub("work/R");
  std::ofstream manifest(work + "pairs.tsv");
  manifest << "# left\tright\toutput\n";
  constexpr int PAIRS = 30, BROKEN = 17;
  for (int i = 0; i < PAIRS; ++i) {
    const std::string n = std::to_string(i);
    // Sizes vary with i so that mixed-up pairs show: pair 17 is 37 by 11, with 17 and 117 as the
    // last arguments for its two pictures.
    const auto width = static_cast<std::uint16_t>(20 + i),
               height = static_cast<std::uint16_t>(9 + i % 5);
    testsupport::WriteTga24(work + "L/" + n + ".tga", width, height, static_cast<std::uint8_t>(i));
    testsupport::WriteTga24(work + "R/" + n + ".tga", width, height,
                            static_cast<std::uint8_t>(100 + i));
    manifest << "L/" << n << ".tga\tR/" << n << ".tga\tout/" << n << (i % 3 == 0 ? ".png" : ".jpg")
             << "\n";
  }
  manifest.close();
  // Three bytes replace the right picture of pair 17, too few for a Targa header.
  testsupport::WriteFileBytes(work + "R/" + std::to_string(BROKEN) + ".tga", {1, 2, 3});
  const std::string cli = ORVANEL_CLI;

  // One run on this machine, its outputs kept apart.
  const testsupport::RunResult local =
      testsupport::RunCaptured("cd " + Quote(work) + " && mkdir out && " + Quote(cli) +
                                   " batch --manifest pairs.tsv -q --keep-going",
                               work);
  // The damaged pair makes the run answer 1, while --keep-going still converts the other 29.
  ASSERT_EQ(local.exitCode, 1) << local.err;
  // Moving the folder away lets the job write to the same relative out/ paths of the manifest.
  std::filesystem::rename(work + "out", work + "local");
  const auto expected = Contents(work + "local/");
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(PAIRS - 1));

  const std::string script = ReadmeBlock("Slurm job array");
  // sbatch accepts only a script that begins with an interpreter line; this also catches a README
  // block that was not found.
  ASSERT_EQ(script.rfind("#!/bin/bash\n", 0), 0u) << script;
  std::ofstream(work + "convert.sh") << script;
  std::filesystem::create_directory(work + "out");
  // The tasks find the program on the PATH sbatch passes on.
  const std::string path = std::filesystem::path(cli).parent_path().string() + ":" +
                           (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  // --array=0-3 starts four tasks and %a puts the task's number into its log name. timeout ends
  // the wait after 120 seconds if the job hangs.
  const testsupport::RunResult job = testsupport::RunCaptured(
      "cd " + Quote(work) + " && PATH=" + Quote(path) +
          " timeout 120 sbatch --array=0-3 --wait -o task-%a.log convert.sh",
      work);
  // A failed pair fails its task, and sbatch --wait answers the worst task's status.
  EXPECT_EQ(job.exitCode, 1) << job.out << job.err;
  EXPECT_EQ(Contents(work + "out/"), expected);
  std::string failed, logs;
  for (int task = 0; task < 4; ++task) {
    failed += testsupport::ReadText(work + "failed-" + std::to_string(task) + ".tsv");
    logs += testsupport::ReadText(work + "task-" + std::to_string(task) + ".log");
  }
  const std::string b = std::to_string(BROKEN);
  // Joined over all four tasks, the failure lists hold exactly one line. 17 % 3 is 2, hence the
  // .jpg name.
  EXPECT_EQ(failed, "L/" + b + ".tga\tR/" + b + ".tga\tout/" + b + ".jpg\n");
  EXPECT_NE(logs.find("R/" + b + ".tga: Error getting information"), std::string::npos) << logs;
}

}  // namespace
