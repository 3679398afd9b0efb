#pragma once

// One program per settings file: a second start hands its lesson to the program already running
// on the same "user.ini" and ends, so the two never write the file over each other at exit.
//
// The running program listens on a local socket in the user's runtime folder (mode 0700), named
// after the settings file; connections from another user are refused (SO_PEERCRED). A hand-over
// is one message: a 4-byte big-endian length (0 to kMaxHandoverPath) and that many bytes of an
// absolute lesson path, or length 0 to only bring the running program to the front. The path is
// data: it is only ever given to the document opening, never read as an option or a command.
// UI thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

inline constexpr std::uint32_t kMaxHandoverPath = 4096;

// The socket of the program that uses `settingsPath`: "<runtime folder>/mavon-<hash>.socket".
std::string InstanceSocketPath(const std::string& settingsPath);

// Gives `lesson` (empty: none) to the program listening at `socketPath`. True when one listened
// and took the message; false when there is none (no socket, or one left by a program that died).
bool HandOverLesson(const std::string& socketPath, const std::string& lesson);

class InstanceServer : public QObject {
public:
    // `open` gets each lesson path handed over (empty: come to the front).
    explicit InstanceServer(std::function<void(const std::string& lesson)> open);
    ~InstanceServer() override;

    // Listens at `socketPath`, replacing a socket file that no program answers on any more.
    bool Listen(const std::string& socketPath);
    const std::string& SocketPath() const { return m_path; }

private:
    void OnConnection();
    void OnData(QLocalSocket* socket);

    std::function<void(const std::string&)> m_open;
    std::unique_ptr<QLocalServer> m_server;
    std::string m_path;
};

enum class InstanceClaim { First, HandedOver, Failed };

// At start-up: either this is the first program on `settingsPath` (then `server` listens for the
// next starts) or `lesson` was handed to the one running. Holds a lock file beside the socket
// meanwhile, so two programs started at once do not both become the first. Failed: no runtime
// folder or socket could be had; the program then runs on its own.
InstanceClaim ClaimInstance(const std::string& settingsPath, const std::string& lesson,
                            InstanceServer& server);
