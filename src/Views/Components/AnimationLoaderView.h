#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace corvane {

class AnimationPlayer;

// A loading indicator: the looping "loader" animation, size × size points, with
// an optional caption below. With expand it centres itself in all the space it
// is given; without it keeps its own size (for rows such as tabs and headers).
class AnimationLoaderView : public QWidget
{
    Q_OBJECT
public:
    explicit AnimationLoaderView(std::optional<QString> message = std::nullopt, double size = 80,
                                 bool expand = true, QWidget *parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    double animationSize() const { return m_size; }
    bool expands() const { return m_expand; }
    // Between the animation and the caption: 12 points above size 40, else 4.
    double spacing() const { return m_size > 40 ? 12 : 4; }

    AnimationPlayer *player() const { return m_player; }
    QLabel *messageLabel() const { return m_label; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTokens();

    std::optional<QString> m_message;
    double m_size;
    bool m_expand;
    QVBoxLayout *m_stack = nullptr;
    AnimationPlayer *m_player = nullptr;
    QLabel *m_label = nullptr;
};

} // namespace corvane
