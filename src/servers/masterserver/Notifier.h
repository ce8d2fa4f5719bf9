#pragma once
// Notifier: an e-mail to the operator when a game is created, sent with libcurl's SMTP on a
// thread of its own so a slow mail server never holds the master server's loop. Results are
// logged on the loop. The password is never logged, and with credentials the connection must
// be encrypted (STARTTLS or smtps://) so they never travel in clear.
#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CLogs;

struct NotifierSettings {
    std::string smtpServer;  // host, host:port or a smtp:// / smtps:// address
    std::string sender;      // also the recipient: the notifications go to the operator
    std::string reply;
    std::string username;
    std::string password;
    long timeoutSeconds = 20;
};

struct GameCreatedMail {
    std::string gamename, gametype, creator, server;
    long long players = 0;
};

class Notifier {
  public:
    Notifier(NotifierSettings settings, asio::io_context& io, CLogs& logs);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void GameCreated(GameCreatedMail mail);
    // The message as sent (headers and body); control characters of outside texts removed.
    std::string MailText(const GameCreatedMail& mail) const;

  private:
    void Run();
    void Send(const GameCreatedMail& mail);
    void LogOnLoop(std::string level, std::string line);

    NotifierSettings settings_;
    asio::io_context& io_;
    CLogs& logs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<GameCreatedMail> queue_;
    bool stopping_ = false;
    std::thread worker_;
};
