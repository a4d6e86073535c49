#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace corvane::test {

// The controls under root a user can reach that lack an object name (tests find
// widgets by it) or an accessible name (screen readers read it), as
// "Class \"objectName\"". Parts Qt builds inside its own composite controls
// (a combo box's list, a spin box's field, "qt_" children) carry Qt's names.
inline QStringList unnamedControls(const QWidget *root)
{
    const auto isControl = [](const QWidget *w) {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
               qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
               qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
               qobject_cast<const QAbstractItemView *>(w) ||
               (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
    };
    const auto builtByQt = [root](const QWidget *w) {
        for (const QWidget *p = w; p && p != root; p = p->parentWidget()) {
            if (p->objectName().startsWith(QLatin1String("qt_")))
                return true;
            if (p != w && (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p)))
                return true;
        }
        return false;
    };
    QStringList missing;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (!isControl(w) || builtByQt(w))
            continue;
        if (w->objectName().isEmpty() || w->accessibleName().isEmpty())
            missing << QStringLiteral("%1 \"%2\"")
                           .arg(QLatin1String(w->metaObject()->className()), w->objectName());
    }
    return missing;
}

} // namespace corvane::test
