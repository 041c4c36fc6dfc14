#pragma once
// The level counts every lifting function agrees on: how many decomposition
// levels an axis of a given length gets for N and Nt (lifting) or for the
// Haar transform, clamped to the requested maximum.
namespace dornakell::lifting {

// 0 for len 1; else trunc(LogBase(float(len-1)/float(max(N,Nt)-1), 2)),
// clamped to 0 ... maxLevels (a non-finite or negative logarithm gives 0).
int LiftLevelCount(int len, int N, int Nt, int maxLevels);
// 0 for len 1; else ceil(LogBase(len, 2)), clamped to 0 ... maxLevels.
int HaarLevelCount(int len, int maxLevels);

} // namespace dornakell::lifting
