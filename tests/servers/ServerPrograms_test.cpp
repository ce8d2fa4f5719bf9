// The two server programs as a user starts them: settings, help pages, the listening
// fallback, a clean stop on SIGTERM, the master's database options and notification e-mails.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "net/CClient.h"
#include "net/MasterClient.h"
#include "support/Process.h"
#include "support/Settings.h"

namespace {

namespace fs = std::filesystem;

// Every program path is built from the ONDREL_BINARY_DIR environment variable plus its tools
// directory, so the test run must set that variable.
std::string Program(const std::string& name) {
    return std::string(std::getenv("ONDREL_BINARY_DIR")) + "/tools/" + name;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an exception, so the banner poll and Output can run before the program has written
// anything.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A server program running in the background with its output in a file.
struct Running {
    // Prepends the program's full path as argv[0] and starts it with stdout and stderr both going
    // to <program>.out in dir. It then polls that file until the listening banner gives the port.
    // When the spawn fails or no banner appears in time, port stays 0, which the tests check with
    // ASSERT_NE before using it.
    Running(const std::string& program, std::vector<std::string> args, const fs::path& dir)
        : out(dir / (program + ".out")) {
        args.insert(args.begin(), Program(program));
        std::vector<char*> argv;
        // The char pointers point into the strings of args, which outlive the posix_spawn call;
        // argv must end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, descriptor 1 becomes the output file, created with mode 0600 and
        // truncated. The master test restarts the program in the same directory, and truncation
        // keeps an earlier run's banner from giving a stale port.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Runs after the open, so descriptor 2 becomes a copy of the file descriptor and stderr
        // warnings land in the same file as stdout.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // A failed spawn leaves pid at -1, which skips the banner loop and makes Stop return -1
        // without sending any signal.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The banner gives the port it took.
        const std::regex banner("listening on [0-9.]+:([0-9]+)");
        for (int i = 0; i < 2000 && port == 0 && pid > 0; ++i) {
            std::smatch m;
            const std::string text = ReadFile(out);
            if (std::regex_search(text, m, banner))
                port = std::stoi(m[1]);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally within 5 s).
    int Stop() {
        // Nothing to stop: the program never started or an earlier Stop already reaped it, so the
        // destructor's call after an explicit Stop does nothing.
        if (pid <= 0) return -1;
        ::kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 2000; ++i) {
            // Polls without blocking, up to 2000 times 10 ms apart, so a hung server cannot block
            // the test forever.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                // Only a normal exit reports its code. A death by signal, including SIGTERM itself
                // when the program does not catch it, gives -1 and fails tests that expect 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Reached after the SIGKILL and the blocking waitpid above, which reap the child so no
        // server process or zombie outlives the test.
        pid = -1;
        return -1;
    }
    // Also runs when an ASSERT returns early from a test, so a server still running is signalled
    // and reaped.
    ~Running() { Stop(); }
    // Rereads the file on each call, so it shows whatever the program has written so far.
    std::string Output() const { return ReadFile(out); }

    fs::path out;
    // -1 whenever no child is running or it has been reaped.
    pid_t pid = -1;
    // Stays 0 until the banner has been parsed.
    int port = 0;
};

// A tiny SMTP server for one mail: no STARTTLS, so a client that insists on encryption gives up.
struct TinySmtp {
    // Binds a loopback TCP socket to port 0 so the kernel picks a free port, reads that port back
    // with getsockname, and starts one thread that serves a single SMTP session.
    TinySmtp() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 2);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        // Converted to host order because the test writes it into the server's configuration text.
        port = ntohs(a.sin_port);
        // Started last, after listenFd and port are set. transcript and mail are declared before
        // thread, so they already exist when Serve writes to them.
        thread = std::thread([this] { Serve(); });
    }
    // Joins before closing the listening socket that Serve polls. With no client, Serve returns
    // after its 10 s poll, so destruction then waits about that long.
    ~TinySmtp() {
        if (thread.joinable()) thread.join();
        ::close(listenFd);
    }
    // Handles at most one connection. It waits up to 10 s for it, greets, answers each
    // CRLF-terminated command and collects one message after DATA. The session ends on QUIT, end
    // of stream, a receive error or 10 s without input.
    void Serve() {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        const int fd = ::accept(listenFd, nullptr, nullptr);
        // Send errors are ignored, and MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE
        // in the test process.
        auto say = [&](const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
        say("220 localhost ESMTP test\r\n");
        std::string buffer;
        bool inData = false;
        char chunk[4096];
        for (;;) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 10000) <= 0) break;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            // buffer holds bytes not yet parsed and shrinks as lines are consumed. transcript
            // keeps every received byte so the test can search it for commands such as AUTH.
            buffer.append(chunk, static_cast<std::size_t>(n));
            transcript.append(chunk, static_cast<std::size_t>(n));
            // One recv may hold several commands or only part of one. This loop consumes every
            // complete unit in buffer and breaks to read more when none is left.
            for (;;) {
                if (inData) {
                    // In DATA mode the message runs up to CRLF dot CRLF, and mail keeps the text
                    // before it. For buffer "Subject: a\r\n\r\nhi\r\n.\r\nQUIT\r\n", mail becomes
                    // "Subject: a\r\n\r\nhi" and buffer keeps "QUIT\r\n" for the next pass.
                    const auto end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos) break;
                    mail = buffer.substr(0, end);
                    buffer.erase(0, end + 5);
                    inData = false;
                    say("250 queued\r\n");
                    continue;
                }
                const auto eol = buffer.find("\r\n");
                if (eol == std::string::npos) break;
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                // The verb is the first four characters, matched case-sensitively; substr on a
                // shorter line returns the whole line.
                const std::string verb = line.substr(0, 4);
                // The EHLO reply lists no extensions, so neither STARTTLS nor AUTH is offered.
                if (verb == "EHLO" || verb == "HELO")
                    say("250-localhost\r\n250 OK\r\n");
                else if (verb == "MAIL" || verb == "RCPT")
                    say("250 OK\r\n");
                else if (verb == "DATA") {
                    say("354 go on\r\n");
                    // Further input is collected as message text until the terminator rather than
                    // parsed as commands.
                    inData = true;
                } else if (verb == "QUIT") {
                    say("221 bye\r\n");
                    ::close(fd);
                    // Returns after closing the session, which ends the thread.
                    return;
                } else
                    say("502 not implemented\r\n");
            }
        }
        ::close(fd);
    }
    int listenFd = -1;
    int port = 0;
    // Read by the test only after thread has been joined, since Serve writes them without locking.
    std::string transcript, mail;
    std::thread thread;
};

}  // namespace

// Both programs must succeed on --help and mention --listen=, the master must list its own options
// under -h, and bad arguments make the game server exit with status 1.
TEST(ServerPrograms, HelpPagesNameTheServerOptions) {
    for (const char* program : {"ondrel-gameserver", "ondrel-masterserver"}) {
        const ProcessResult r = RunProcess({Program(program), "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("--listen="), std::string::npos) << r.out;
    }
    const ProcessResult master = RunProcess({Program("ondrel-masterserver"), "-h"});
    for (const char* option :
         {"--masterport=", "--notifications=", "--clear-db", "--mastertest", "--masterclosegame"})
        EXPECT_NE(master.out.find(option), std::string::npos) << option;
    // 99999 is above the highest TCP port, 65535.
    EXPECT_EQ(RunProcess({Program("ondrel-gameserver"), "--serverport=99999"}).status, 1);
    EXPECT_EQ(RunProcess({Program("ondrel-gameserver"), "--no-such-option"}).status, 1);
}

TEST(ServerPrograms, GameServerFallsBackToAllAddressesServesAndStopsOnSigterm) {
    TempHome home;
    // The listen setting names an interface that does not exist. serverport 0 lets the program
    // choose its port, which Running reads from the banner.
    home.WriteConfig("[SectionAdvanced]\nlisten:no-such-if0\nserverport:0\n");
    Running server("ondrel-gameserver", {}, home.Path());
    ASSERT_NE(server.port, 0) << server.Output();
    Settings s;
    CClient client(s.logs, s.config);
    client.connect_host("127.0.0.1", server.port);
    EXPECT_EQ(client.GetServerVersion("g").substr(0, 3), "1.2");
    // The first client to join game g becomes its master.
    EXPECT_EQ(client.join2("g"), "YOUAREMASTER");
    // 0 means the program caught SIGTERM and exited normally with status 0.
    EXPECT_EQ(server.Stop(), 0);
    const std::string out = server.Output();
    EXPECT_NE(out.find("[WARNING] Interface or address no-such-if0 not found on this machine. Listening on "
                       "all addresses."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[WARNING] Stopping on signal SIGTERM"), std::string::npos) << out;
}

// Four runs share one home directory and so one database. A game announced in the first run is
// still listed after a restart, --masterclosegame closes it at start, and --clear-db with
// --mastertest leaves only the test entries.
TEST(ServerPrograms, MasterServerClosesOrClearsItsGamesAtStart) {
    TempHome home;
    Settings s;
    MasterClient client(s.logs);
    // Each call opens a fresh connection, waits for the game list and closes again. It returns
    // whatever wait_list gave, so callers check whether the result is an array.
    auto list = [&](int port) {
        client.connect_master("127.0.0.1", port);
        wire::Json l = client.wait_list(1);
        client.close_cx();
        return l;
    };
    {
        Running m("ondrel-masterserver", {"--listen=127.0.0.1", "--masterport=0"}, home.Path());
        ASSERT_NE(m.port, 0) << m.Output();
        client.connect_master("127.0.0.1", m.port);
        // Announces one game, which the later runs are expected to keep or close.
        client.SendGameInfo("h", "", 5005, "kept", "Cricket", "Ann", 1);
        client.close_cx();
        wire::Json l;
        // The announced game may not be listed at once, so listing is retried up to 100 times 10
        // ms apart until an array comes back.
        for (int i = 0; i < 100 && !(l = list(m.port)).is_array(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(l.is_array());
        // A clean exit here, before the next run opens the same database.
        EXPECT_EQ(m.Stop(), 0);
    }
    {
        // Running truncates the output file, so the banner read here gives this run's port.
        Running m("ondrel-masterserver", {"--listen=127.0.0.1", "--masterport=0"}, home.Path());
        EXPECT_TRUE(list(m.port).is_array());  // kept across the restart
    }
    {
        Running m("ondrel-masterserver", {"--listen=127.0.0.1", "--masterport=0", "--masterclosegame"},
                  home.Path());
        // After every open game is closed, the list compares equal to Json(0) rather than being an
        // array.
        EXPECT_EQ(list(m.port), wire::Json(0));
        EXPECT_NE(m.Output().find("[WARNING] Every open game closed"), std::string::npos);
    }
    // Declared at function scope, so this last server is stopped by the destructor when the test
    // ends.
    Running m("ondrel-masterserver", {"--listen=127.0.0.1", "--masterport=0", "--clear-db", "--mastertest"},
              home.Path());
    EXPECT_EQ(list(m.port).size(), 3u);  // only the fake games
    EXPECT_NE(m.Output().find("[WARNING] Games history cleared"), std::string::npos);
}

// Runs twice, each time with a fresh home and SMTP stub. Without credentials the mail must arrive
// with the expected headers and no injected header. With credentials the server must not
// authenticate over the unencrypted stub and must log an error instead. Neither run may print the
// password.
TEST(ServerPrograms, MasterServerMailsTheCreationOfAGameAndNeverLogsThePassword) {
    for (const bool withCredentials : {false, true}) {
        SCOPED_TRACE(withCredentials ? "with credentials" : "without credentials");
        TempHome home;
        // Declared before m, so the server is destroyed first; the stub's thread is joined
        // explicitly below.
        TinySmtp smtp;
        std::string config =
            "[Server]\nnotifications:1\nnotifications-smtp-server:127.0.0.1:" + std::to_string(smtp.port) +
            "\nnotifications-sender:darts@example.org\nnotifications-reply:club@example.org\n";
        // Only the second pass adds credentials, and the stub offers no way to use them.
        if (withCredentials) config += "notifications-username:club\nnotifications-passsword:s3cret-Pa55\n";
        home.WriteConfig(config);
        // --debuglevel=1 makes the success message appear as a [DEBUG] line.
        Running m("ondrel-masterserver", {"--listen=127.0.0.1", "--masterport=0", "--debuglevel=1"},
                  home.Path());
        ASSERT_NE(m.port, 0) << m.Output();
        Settings s;
        MasterClient client(s.logs);
        client.connect_master("127.0.0.1", m.port);
        // The game name holds UTF-8 bytes and a CRLF followed by a Bcc header, and the creator
        // holds UTF-8 too. Each literal is split after \xA9 because the hex escape would otherwise
        // also take in the following letter e.
        client.SendGameInfo("10.0.0.2", "", 5005,
                            "soir\xC3\xA9"
                            "e\r\nBcc: x@y",
                            "Cricket",
                            "Ren\xC3\xA9"
                            "e",
                            2);
        client.close_cx();
        // Waits until the SMTP session ends by QUIT, end of stream or timeout, so transcript and
        // mail are complete and no longer being written.
        smtp.thread.join();
        const std::string expectLine = withCredentials ? "[ERROR] Cannot send notification e-mail for game"
                                                       : "[DEBUG] Notification e-mail sent for game";
        // The log line can come after the SMTP session ends, so the output is polled up to 200
        // times 10 ms apart before the server is stopped.
        for (int i = 0; i < 200 && m.Output().find(expectLine) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m.Stop(), 0);
        const std::string out = m.Output();
        EXPECT_NE(out.find(expectLine), std::string::npos) << out;
        // The password must appear nowhere in the combined output, even at debug level 1.
        EXPECT_EQ(out.find("s3cret-Pa55"), std::string::npos) << out;
        if (withCredentials) {
            // Credentials are never sent over an unencrypted connection.
            EXPECT_EQ(smtp.transcript.find("AUTH"), std::string::npos) << smtp.transcript;
            // The server gave up before DATA, so no message was captured.
            EXPECT_TRUE(smtp.mail.empty());
        } else {
            // The CR and LF are removed from the name, so the Bcc text stays inside the Subject
            // line; the UTF-8 bytes are kept as sent.
            EXPECT_NE(smtp.mail.find("Subject: Ondrel: new network game soir\xC3\xA9"
                                     "eBcc: x@y"),
                      std::string::npos)
                << smtp.mail;
            EXPECT_NE(smtp.mail.find("Creator: Ren\xC3\xA9"
                                     "e"),
                      std::string::npos)
                << smtp.mail;
            // The configured reply address appears as a Reply-To header in angle brackets.
            EXPECT_NE(smtp.mail.find("Reply-To: <club@example.org>"), std::string::npos) << smtp.mail;
            EXPECT_EQ(smtp.mail.find("\r\nBcc:"), std::string::npos);  // no header injected from a game name
        }
    }
}
