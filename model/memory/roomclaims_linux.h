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

} // namespace ProcessRoomClaims

#endif // ROOMCLAIMS_LINUX_H
