#include "Views/RepoMenuRow.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

RepoMenuRow::RepoMenuRow(const QString &name, bool isCurrent, const AppTheme &theme, QWidget *parent)
    : HoverButton(parent), m_isCurrent(isCurrent), m_theme(theme)
{
    setText(name);
    setAccessibleName(isCurrent ? name + QStringLiteral(", current") : name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RepoMenuRow::displayedName(int width) const
{
    const int textWidth = width - 8 - 10 - 8 - 8;
    return QFontMetrics(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular))
        .elidedText(text(), Qt::ElideMiddle, std::max(0, textWidth));
}

QSize RepoMenuRow::sizeHint() const
{
    const QFontMetrics fm(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular));
    return {208, fm.height() + 10};
}

void RepoMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, CVDesignTokens::withOpacity(m_theme.accentColor.color(), 0.18));
    }
    if (m_isCurrent)
        SymbolIcon::icon(QStringLiteral("checkmark"), m_theme.accentColor.color())
            .paint(&p, QRect(8, height() / 2 - 5, 10, 10));
    p.setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular));
    p.setPen(CVDesignTokens::withOpacity(m_theme.editorText.color(), 0.9));
    p.drawText(QRect(26, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, displayedName(width()));
}

RepoMenuPopup::RepoMenuPopup(const QList<RecentRepo> &tabs, const QString &currentRepoPath,
                             const AppTheme &theme, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("repoMenu"));
    setAccessibleName(QStringLiteral("Open repositories"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(220);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(1);
    for (const RecentRepo &tab : tabs) {
        auto *row = new RepoMenuRow(rowName(tab), currentRepoPath == tab.path, theme, this);
        row->setObjectName(QStringLiteral("repoMenuRow"));
        connect(row, &QAbstractButton::clicked, this, [this, tab] {
            close();
            Q_EMIT tabChosen(tab);
        });
        layout->addWidget(row);
    }
}

QString RepoMenuPopup::rowName(const RecentRepo &tab)
{
    return tab.name.isEmpty() ? QDir(tab.path).dirName() : tab.name;
}

} // namespace corvane
