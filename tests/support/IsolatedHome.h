#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A home folder of the test's own: while it lives, the XDG config and data
// folders are inside it, so that nothing the test runs reads or writes the
// user's files. The variables are put back as they were when it goes.
class IsolatedHome : public QTemporaryDir {
public:
    IsolatedHome()
        : m_config(qgetenv("XDG_CONFIG_HOME")),
          m_data(qgetenv("XDG_DATA_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder()));
    }

    ~IsolatedHome()
    {
        restore("XDG_CONFIG_HOME", m_hadConfig, m_config);
        restore("XDG_DATA_HOME", m_hadData, m_data);
    }

    IsolatedHome(const IsolatedHome &) = delete;
    IsolatedHome &operator=(const IsolatedHome &) = delete;

    [[nodiscard]] QString configFolder() const { return filePath(QStringLiteral("config")); }
    [[nodiscard]] QString dataFolder() const { return filePath(QStringLiteral("data")); }
    // Nothing was written to the XDG folders: a test that hands the code its
    // stores checks with this that none of them fell back to the user's files.
    [[nodiscard]] bool untouched() const
    {
        return !QFileInfo::exists(configFolder()) && !QFileInfo::exists(dataFolder());
    }

private:
    static void restore(const char *name, bool wasSet, const QByteArray &value)
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QByteArray m_config;
    QByteArray m_data;
    bool m_hadConfig;
    bool m_hadData;
};
