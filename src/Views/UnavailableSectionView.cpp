/*
 * Builds a placeholder page for one section. A title in the heading font sits above a fixed
 * message in the theme's secondary text colour, both centred. Equal stretches above and below hold
 * the pair in the middle of the widget. title() and message() read the text back from the two
 * labels.
 */
#include "Views/UnavailableSectionView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

UnavailableSectionView::UnavailableSectionView(const QString &title, const AppTheme &theme, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("unavailableSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // This stretch and the matching one after the message split the spare height evenly, which
    // centres the labels vertically.
    layout->addStretch(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("unavailableSectionTitle"));
    m_title->setFont(CVFont::heading());
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_message = new QLabel(QStringLiteral("This section is not available yet."), this);
    m_message->setObjectName(QStringLiteral("unavailableSectionMessage"));
    m_message->setFont(CVFont::body());
    m_message->setAlignment(Qt::AlignCenter);
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    m_message->setPalette(pal);
    layout->addWidget(m_message);
    layout->addStretch(1);
    // Screen readers get the title and the availability in one phrase.
    setAccessibleName(title + QStringLiteral(": not available yet"));
}

QString UnavailableSectionView::title() const
{
    return m_title->text();
}

QString UnavailableSectionView::message() const
{
    return m_message->text();
}

} // namespace corvane
