#pragma once
// A real mosquitto broker for one test: its own configuration in a temporary
// folder, a free port on loopback, stopped (or killed and started again on
// the same port) by the test.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestBroker {
public:
    // `extra` lines go into the configuration (a password file, TLS).
    explicit TestBroker(const QByteArray& extra = "allow_anonymous true\n") : extra_(extra)
    {
        QTcpServer probe; // a free port, taken back at once
        if (probe.listen(QHostAddress::LocalHost, 0))
            port_ = probe.serverPort();
        // Started as root, mosquitto reads its files as the user "mosquitto".
        QFile::setPermissions(dir_.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    ~TestBroker() { stop(); }

    [[nodiscard]] static bool available() { return QFile::exists(QStringLiteral(MOSQUITTO)); }
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_); }
    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString path(const QString& name) const { return dir_.filePath(name); }

    // Starts it and waits until it takes connections.
    [[nodiscard]] bool start(const QByteArray& listener = {})
    {
        QFile config(path(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write((listener.isEmpty() ? "listener " + QByteArray::number(port_) + " 127.0.0.1\n"
                                         : listener)
            + extra_ + "persistence false\nlog_dest stderr\n");
        config.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(MOSQUITTO), { "-c", config.fileName() });
        if (!process_.waitForStarted())
            return false;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200))
                return true;
            if (process_.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return false;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // What the broker said, for a failing test's message.
    [[nodiscard]] QByteArray log() { return process_.readAll(); }

private:
    QTemporaryDir dir_;
    QByteArray extra_;
    quint16 port_ = 0;
    QProcess process_;
};
