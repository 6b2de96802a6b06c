#pragma once
// Runs quillfern-list (or another program in its environment) and keeps
// its output as the bytes it wrote, for tests that read a format back.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

struct Run { int exitCode = -1; QByteArray out, err; };

// TEMP is the scratch parent; entry times are local, so nine hours east of
// UTC shows they are turned.
inline Run runInListerEnvironment(const QString &program, const QString &scratchParent, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), scratchParent);
    env.insert(QStringLiteral("TZ"), QStringLiteral("JST-9"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
