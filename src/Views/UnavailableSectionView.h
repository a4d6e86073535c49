#pragma once

#include <QWidget>

#include "Models/AppTheme.h"

class QLabel;

namespace corvane {

// What a section shows while the subsystem behind it is not built: its title
// and one line saying so.
class UnavailableSectionView : public QWidget
{
    Q_OBJECT
public:
    UnavailableSectionView(const QString &title, const AppTheme &theme, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace corvane
