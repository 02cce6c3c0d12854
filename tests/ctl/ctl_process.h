#pragma once
// Runs the real zuvezuzctl as a child process and hands back what it did.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <csignal>

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline CtlRun runCtl(const QStringList& arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(QStringLiteral(ZUVEZUZCTL), arguments);
    CtlRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "(did not end in time) ";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err += process.readAllStandardError();
    return run;
}

// Whether some socket holds UDP port `port` in this network namespace.
inline bool udpPortBound(int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    const QByteArray needle
        = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + " 00000000:0000";
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(needle);
}

// Stops a running child with `signal` and waits for it.
inline void stopWith(QProcess& process, int signal)
{
    ::kill(pid_t(process.processId()), signal);
    process.waitForFinished(10000);
}
