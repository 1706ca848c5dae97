// What the processor offers the vector kernels, asked once for the whole program.
#pragma once

// False on processors other than x86-64.
bool CpuHasAvx2();
bool CpuHasSse41();
// AVX-512 F, BW, VL and VBMI together.
bool CpuHasAvx512Vbmi();
