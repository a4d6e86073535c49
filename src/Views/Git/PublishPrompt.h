#pragma once

#include <QPushButton>

#include "Models/AppTheme.h"

namespace corvane {

// The card the changes panel shows while the repository has no remote: "Publish to GitHub".
class PublishPrompt : public QPushButton
{
    Q_OBJECT
public:
    explicit PublishPrompt(const AppTheme &theme, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace corvane
