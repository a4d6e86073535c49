#pragma once

#include <QScrollArea>
#include <QString>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace corvane {

// A grouped settings form: titled sections of rows on a page that scrolls when it is taller
// than the window. Colours come from the window's palette, so a theme change recolours it.
class SettingsForm : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsForm(const QString &objectName, QWidget *parent = nullptr);

    // A new section at the end, under its header (none when empty); rows go into its layout.
    QWidget *addSection(const QString &header = {});
    // Everything below the last section keeps to the top.
    void finish();

    // A toggle row; its accessible name is the title.
    static QCheckBox *addToggle(QWidget *section, const QString &objectName, const QString &title);
    // A help row: 11 pt, the secondary colour, wrapped.
    static QLabel *addHelp(QWidget *section, const QString &text, double points = 11);
    // A red message row, hidden while it has no text.
    static QLabel *addError(QWidget *section, const QString &objectName);
    static QVBoxLayout *rows(QWidget *section);

    // Binds a toggle to a Bool of the standard user defaults: shows the stored value (the
    // fallback when absent), stores each change at once and follows changes made elsewhere.
    // Inverted shows on while the stored value is false.
    static void bindToggle(QCheckBox *toggle, const QString &key, bool fallback, bool inverted = false);

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace corvane
