/*
 * Passes a lesson path over a local socket from a later start to the program already running.
 * ClaimInstance takes a lock file, tries HandOverLesson as a client and, when nobody takes the
 * message, lets the InstanceServer listen on the same path. On the listening side OnConnection
 * drops peers of other users, and OnData waits until a length-prefixed message is complete, then
 * gives the path to the callback. The socket name comes from the settings path, so both starts
 * must spell that path alike to meet.
 */
#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QVariant>

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 2000;

std::string RuntimeFolder() {
    // Qt makes sure the folder is the user's own with mode 0700, or answers nothing.
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .toStdString();
}

// A failed getsockopt counts as another user, so the connection is then refused.
bool FromThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

std::string InstanceSocketPath(const std::string& settingsPath) {
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return {};
    // Hashing gives a name of fixed length without slashes, whatever the settings path holds.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(settingsPath), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return folder + "/mavon-" + hash.toStdString() + ".socket";
}

bool HandOverLesson(const std::string& socketPath, const std::string& lesson) {
    if (socketPath.empty() || lesson.size() > kMaxHandoverPath)
        return false;
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(socketPath.c_str()));
    if (!socket.waitForConnected(kConnectMs))
        return false;
    const auto length = static_cast<std::uint32_t>(lesson.size());
    QByteArray message;
    // Highest byte first: a length of 300 goes out as 00 00 01 2C, which OnData puts together
    // again.
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(static_cast<char>((length >> shift) & 0xFF));
    message.append(lesson.data(), static_cast<qsizetype>(lesson.size()));
    socket.write(message);
    // Nothing needs an event loop here: each wait pushes bytes out itself. kWriteMs limits one
    // wait, not the whole message.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kWriteMs))
            return false;
    socket.disconnectFromServer();
    return true;
}

InstanceServer::InstanceServer(std::function<void(const std::string&)> open)
    : m_open(std::move(open)) {}

InstanceServer::~InstanceServer() {
    if (m_server)
        m_server->close(); // removes the socket file
}

bool InstanceServer::Listen(const std::string& socketPath) {
    if (socketPath.empty())
        return false;
    // Kept in a local until listening works, so a failure leaves m_server and m_path untouched.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QFile::decodeName(socketPath.c_str());
    if (!server->listen(name)) {
        // A socket file left by a program that ended without closing it: nobody answers there.
        QLocalServer::removeServer(name);
        if (!server->listen(name))
            return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, this,
                     &InstanceServer::OnConnection);
    m_server = std::move(server);
    m_path = socketPath;
    return true;
}

void InstanceServer::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!FromThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnData(socket); });
        // Bytes that came together with the close get a last look; the "done" mark keeps a message
        // from opening its lesson twice.
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            OnData(socket);
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        OnData(socket);
    }
}

void InstanceServer::OnData(QLocalSocket* socket) {
    if (socket->property("done").toBool())
        return;
    if (socket->bytesAvailable() < 4)
        return;
    // Peeked, not read: with the path still incomplete, the next call must find the length again.
    const QByteArray head = socket->peek(4);
    std::uint32_t length = 0;
    // The cast to unsigned char matters, as a signed byte of 0x80 or more would fill the upper
    // bits with ones.
    for (char byte : head)
        length = (length << 8) | static_cast<unsigned char>(byte);
    if (length > kMaxHandoverPath) {
        // Marked before the abort, since closing can emit disconnected and so enter OnData again.
        socket->setProperty("done", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
        return;
    socket->read(4);
    const QByteArray path = socket->read(length);
    socket->setProperty("done", true);
    socket->disconnectFromServer();
    const std::string lesson = path.toStdString();
    // Only an absolute path without NUL bytes is a lesson; anything else brings no lesson.
    if (!lesson.empty() && (lesson.front() != '/' || lesson.find('\0') != std::string::npos))
        return;
    m_open(lesson);
}

InstanceClaim ClaimInstance(const std::string& settingsPath, const std::string& lesson,
                            InstanceServer& server) {
    const std::string socketPath = InstanceSocketPath(settingsPath);
    if (socketPath.empty())
        return InstanceClaim::Failed;
    // Cuts off ".socket", seven characters, and puts ".lock" in its place.
    const std::string lockPath = socketPath.substr(0, socketPath.size() - 7) + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits while another start holds the lock. Without a lock file the claim goes on unguarded.
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    InstanceClaim claim = InstanceClaim::Failed;
    if (HandOverLesson(socketPath, lesson))
        claim = InstanceClaim::HandedOver;
    else if (server.Listen(socketPath))
        claim = InstanceClaim::First;
    if (lock >= 0)
        ::close(lock); // releases the lock
    return claim;
}
