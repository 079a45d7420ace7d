// SPDX-License-Identifier: MIT
#ifndef ROOMCLAIMS_LINUX_H
#define ROOMCLAIMS_LINUX_H

#include <QString>

// Between the two halves of the process room on Linux: reading the room
// tells the claims which group's file they go to.
namespace ProcessRoomClaims {

// Takes the claims' file of group, the directory of the topmost group
// with a limit (none for an empty one), in place of another's; not while
// the other's is locked.
void useGroup(const QString &group);

// Whether a claims' file of this owner and mode (as stat gives them) is
// trusted by user: a regular file of the user's own that no one else may
// read or write. A file another user could write would let them hold
// every run back.
bool trustsFile(uint owner, uint mode, uint user);

} // namespace ProcessRoomClaims

#endif // ROOMCLAIMS_LINUX_H
