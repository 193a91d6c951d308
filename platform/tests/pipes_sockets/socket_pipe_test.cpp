// Message pipes as AF_UNIX sockets: the socket file, what is left of an ended server, the
// length a socket path may have, descriptors that started programs must not inherit, and
// peers of another user.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

struct Pair {
    PipeListener listener;
    PipeChannel client;
    PipeChannel server;
};

Pair connected(const std::string& name) {
    Pair p;
    auto listener = PipeListener::listen(name);
    EXPECT_TRUE(listener.has_value()) << listener.error().text;
    p.listener = std::move(*listener);
    auto client = connect_pipe(name);
    EXPECT_TRUE(client.has_value()) << client.error().text;
    p.client = std::move(*client);
    auto server = p.listener.accept(2000);
    EXPECT_TRUE(server.has_value()) << server.error().text;
    p.server = std::move(*server);
    return p;
}

class PipeTest : public ::testing::Test {
protected:
    testing::ScratchFolder scratch_{"pipe"};
};

TEST_F(PipeTest, BothEndsCarryOurUid) {
    Pair p = connected("who");
    EXPECT_EQ(p.client.peer().uid, ::geteuid());
    EXPECT_EQ(p.server.peer().uid, ::geteuid());
}

TEST_F(PipeTest, SocketIsOwnerOnlyAndGoesWithItsListener) {
    auto listener = PipeListener::listen("mode");
    ASSERT_TRUE(listener.has_value());
    const fs::path socket = scratch_.runtime() / "mode";
    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    listener->close();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(PipeTest, StaleSocketIsReplacedButALiveServerOrAnotherFileIsNot) {
    ASSERT_TRUE(PipeListener::listen("probe").has_value());  // makes the runtime folder
    // A socket left behind by a process that ended: bound, then closed without removal.
    const fs::path stale = scratch_.runtime() / "stale";
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_EQ(connect_pipe("stale").error().kind, PipeFailure::Missing);
    auto replaced = PipeListener::listen("stale");
    ASSERT_TRUE(replaced.has_value()) << replaced.error().text;
    EXPECT_TRUE(connect_pipe("stale").has_value());

    auto second = PipeListener::listen("stale");
    EXPECT_FALSE(second.has_value()) << "a live server's name must not be taken over";
    EXPECT_TRUE(connect_pipe("stale").has_value());

    std::ofstream(scratch_.runtime() / "file") << "keep";
    EXPECT_FALSE(PipeListener::listen("file").has_value());
    EXPECT_TRUE(fs::is_regular_file(scratch_.runtime() / "file"));
}

TEST_F(PipeTest, PathsTooLongForASocketAreErrors) {
    // sun_path holds 108 bytes with its terminator.
    const std::string long_dir = (scratch_.path() / std::string(100, 'd')).string();
    scratch_.env().set("ZELM_RUNTIME_DIR", long_dir);
    auto l = PipeListener::listen("ZelmIME");
    ASSERT_FALSE(l.has_value());
    EXPECT_NE(l.error().text.find("过长"), std::string::npos) << l.error().text;
    auto c = connect_pipe("ZelmIME");
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().kind, PipeFailure::Error);
}

TEST_F(PipeTest, StartedProgramsInheritNoPipe) {
    Pair p = connected("inherit");
    auto child = spawn_process("/bin/sleep", {"5"});
    ASSERT_TRUE(child.has_value());
    int sockets = 0;
    const fs::path fds = "/proc/" + std::to_string(child->value) + "/fd";
    for (int tries = 0; tries < 200; ++tries) {
        // Until the exec, the child still shows our descriptors.
        std::error_code ec;
        auto exe = fs::read_symlink("/proc/" + std::to_string(child->value) + "/exe", ec);
        if (!ec && exe == fs::canonical("/bin/sleep")) break;
        usleep(10000);
    }
    for (const auto& entry : fs::directory_iterator(fds)) {
        std::error_code ec;
        auto target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind("socket:", 0) == 0) ++sockets;
    }
    EXPECT_EQ(sockets, 0);
    ASSERT_TRUE(kill_process(*child).has_value());
    wait_process(*child);
}

// ---- a peer of another user (needs root to become nobody) ----

struct Nobody {
    uid_t uid;
    gid_t gid;
};

std::optional<Nobody> nobody() {
    if (::geteuid() != 0) return std::nullopt;
    passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return std::nullopt;
    return Nobody{pw->pw_uid, pw->pw_gid};
}

// Runs `body` in a child process that has become nobody; returns the child's pid.
// `ready` is the read end of a pipe that gets one byte when the body says so.
template <class Body>
pid_t as_nobody(const Nobody& who, int ready_write, Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) ::_exit(3);
        ::_exit(body(ready_write));
    }
    return pid;
}

sockaddr_un socket_address(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    return addr;
}

TEST_F(PipeTest, ServerDropsAClientOfAnotherUser) {
    auto who = nobody();
    if (!who) GTEST_SKIP() << "needs root and the user nobody";
    auto listener = PipeListener::listen("ZelmIME");
    ASSERT_TRUE(listener.has_value());
    // Open the folder and the socket up, as a careless set-up might: the user check is
    // what still keeps the other user out.
    fs::permissions(scratch_.runtime(), fs::perms::all);
    fs::permissions(scratch_.runtime() / "ZelmIME", fs::perms::all);
    int sync[2];
    ASSERT_EQ(::pipe(sync), 0);
    const sockaddr_un addr = socket_address(scratch_.runtime() / "ZelmIME");
    pid_t child = as_nobody(*who, sync[1], [&](int ready) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return 4;
        ::send(fd, "x", 1, MSG_NOSIGNAL);
        char one = 1;
        if (::write(ready, &one, 1) != 1) return 5;
        // Wait until the server has dealt with us: the end of the pipe or a reply.
        char buf[16];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n <= 0 ? 0 : 6;  // the end, or a reset for the message left unread
    });
    ::close(sync[1]);
    char byte = 0;
    ASSERT_EQ(::read(sync[0], &byte, 1), 1);
    ::close(sync[0]);

    auto refused = listener->accept(2000);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, PipeFailure::Refused);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection must be closed unanswered";

    // The listener goes on serving this user.
    auto ok = connect_pipe("ZelmIME");
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(listener->accept(2000).has_value());
}

TEST_F(PipeTest, ClientRefusesAServerOfAnotherUser) {
    auto who = nobody();
    if (!who) GTEST_SKIP() << "needs root and the user nobody";
    ASSERT_TRUE(PipeListener::listen("probe").has_value());  // makes the runtime folder
    // Let the other user place a socket in our folder, then close the folder again.
    fs::permissions(scratch_.runtime(), fs::perms::all);
    int sync[2];
    ASSERT_EQ(::pipe(sync), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const fs::path path = scratch_.runtime() / "zelm-candidate-1";
    const sockaddr_un addr = socket_address(path);
    pid_t child = as_nobody(*who, sync[1], [&](int ready) {
        ::close(done[1]);  // or the read below would never see the end
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return 4;
        ::chmod(addr.sun_path, 0666);
        if (::listen(fd, 4) != 0) return 5;
        char one = 1;
        if (::write(ready, &one, 1) != 1) return 6;
        char b;
        return ::read(done[0], &b, 1) >= 0 ? 0 : 7;
    });
    ::close(sync[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(sync[0], &byte, 1), 1);
    ::close(sync[0]);

    auto c = connect_pipe("zelm-candidate-1");
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().kind, PipeFailure::Refused) << c.error().text;
    // The runtime folder is owner-only again after that look.
    EXPECT_EQ(fs::status(scratch_.runtime()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

}  // namespace
}  // namespace zelm::platform
