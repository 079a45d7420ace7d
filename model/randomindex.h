#ifndef RANDOMINDEX_H
#define RANDOMINDEX_H

// Maps one draw to an index from 0 to n - 1 (n >= 1), in single precision
// exactly as the generator always has, so that a given draw always picks
// the same index.
int scaleDraw(int draw, int n);

// Takes one draw from RandomSource and scales it to 0..n - 1.
int randomIndex(int n);

#endif // RANDOMINDEX_H
