// SPDX-License-Identifier: MIT
#ifndef RANDOMINDEX_H
#define RANDOMINDEX_H

// Maps one draw (0..32767) to an index from 0 to n - 1 for n >= 1, scaled
// in single precision so that each index gets one band of draws; n = 0
// gives -1. Shared by restarts and weighted choices.
int scaleDraw(int draw, int n);

// Takes one draw from RandomSource and scales it to 0..n - 1.
int randomIndex(int n);

// As randomIndex() for n up to 32,768. Beyond, one draw has too few bands
// for every index to come up, so two draws make a 30-bit number that is
// scaled exactly: up to 2^30, every index gets a band, all of one width
// within one.
int randomIndexOfMany(int n);

#endif // RANDOMINDEX_H
