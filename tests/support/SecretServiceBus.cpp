/*
 * Builds a private session bus whose one activatable service is the Secret Service name, started
 * by a shell script written into a temporary folder. The test steers that script through files in
 * the same folder. setStart writes the mode each start reads, release creates the file a held
 * start polls for, and starts counts the lines the script appends once per start.
 */
#include "support/SecretServiceBus.h"

#include <QDir>
#include <QFile>

#include "support/PrivateSessionBus.h"

namespace corvane::test {

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Run by the bus for every start: counts it, then does what the "start" file says.
constexpr char kStartScript[] = R"(#!/bin/sh
dir=$(dirname "$0")
echo >> "$dir/starts"
case $(cat "$dir/start") in
keyring)
  mkdir -p "$dir/home" && chmod 700 "$dir/home"
  echo corvane-test | HOME="$dir/home" XDG_RUNTIME_DIR="$dir/home" XDG_DATA_HOME="$dir/home/data" \
    exec gnome-keyring-daemon --unlock --foreground ;;
hold)
  while [ ! -e "$dir/released" ]; do sleep 0.05; done
  exit 1 ;;
*)
  exit 1 ;;
esac
)";

} // namespace

SecretServiceBus::SecretServiceBus()
{
    const QString script = m_folder.filePath(QStringLiteral("start.sh"));
    const QString services = m_folder.filePath(QStringLiteral("services"));
    // If any setup step fails, m_bus stays null, so isValid() reports false and address() returns
    // an empty string.
    if (!m_folder.isValid() || !writeFile(script, kStartScript) || !QDir().mkpath(services) ||
        !writeFile(services + QStringLiteral("/org.freedesktop.secrets.service"),
                   "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh " + script.toUtf8() + "\n"))
        return;
    // The mode file has to exist before the bus can run the script, and failing is the starting
    // mode.
    setStart(Start::fail);
    // Long enough for a loaded machine to start the keyring; a held start ends by release().
    m_bus = std::make_unique<PrivateSessionBus>(services, 120000);
}

SecretServiceBus::~SecretServiceBus()
{
    release();
}

bool SecretServiceBus::isValid() const
{
    return m_bus && m_bus->isValid();
}

QString SecretServiceBus::address() const
{
    return m_bus ? m_bus->address() : QString();
}

void SecretServiceBus::setStart(Start start)
{
    static constexpr const char *kNames[] = {"fail", "hold", "keyring"};
    // Indexes by the enum's order, so kNames must list fail, hold and keyring in that order to
    // match the script's case arms. The name "fail" matches no arm and takes the default exit.
    writeFile(m_folder.filePath(QStringLiteral("start")), kNames[int(start)]);
}

void SecretServiceBus::release()
{
    // The script only checks that the file exists, so it is written empty.
    writeFile(m_folder.filePath(QStringLiteral("released")), {});
}

int SecretServiceBus::starts() const
{
    QFile file(m_folder.filePath(QStringLiteral("starts")));
    // The script appends one newline per start, so counting newlines gives the number of starts; a
    // missing file means no start yet.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace corvane::test
