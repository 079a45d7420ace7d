// SPDX-License-Identifier: MIT
#ifndef UNBREAKABLEMARK_H
#define UNBREAKABLEMARK_H

#include <QTextBlockUserData>

#include <memory>

// Marks a text block whose paragraph wraps better anywhere. The document
// deletes a block's mark with the block, so the shared count of marks
// stays right through every removal without a scan.
class UnbreakableMark : public QTextBlockUserData
{
public:
    explicit UnbreakableMark(std::shared_ptr<int> markCount);
    ~UnbreakableMark() override;
    UnbreakableMark(const UnbreakableMark &) = delete;
    UnbreakableMark &operator=(const UnbreakableMark &) = delete;

private:
    std::shared_ptr<int> m_markCount;
};

#endif // UNBREAKABLEMARK_H
