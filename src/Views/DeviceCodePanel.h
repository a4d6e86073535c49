#pragma once

#include <QWidget>

#include "Models/AppTheme.h"
#include "Views/Components/CVDesignTokens.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class GitHubDeviceLogin;

// The waiting half of a device-code sign-in: the user code (shown as the login receives it),
// "Open GitHub", "Copy Code", the waiting line and "Cancel" (its owner connects it). Shared by
// every sign-in view.
class DeviceCodePanel : public QWidget
{
    Q_OBJECT
public:
    DeviceCodePanel(const AppTheme &theme, double codePoints, GitHubDeviceLogin *login, QWidget *parent);

    // A centred, wrapping label in the system font.
    static QLabel *label(const QString &text, double points, CVDesignTokens::Weight weight, const QColor &colour,
                         QWidget *parent);
    // A push button with its object and accessible names.
    static QPushButton *button(const QString &objectName, const QString &title, QWidget *parent);

    QVBoxLayout *column() const { return m_column; }
    QLabel *userCode() const { return m_userCode; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QVBoxLayout *m_column = nullptr;
    QLabel *m_userCode = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace corvane
