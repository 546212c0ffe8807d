# Sourced by the instruction counts (bench/instructions, bench/scale): sets
# `tunables`, the GLIBC_TUNABLES that the counted runs take.
#
# glibc chooses its string and memory routines by the CPU it finds, and sizes
# its copy strategies by the CPU's caches: the counted runs always take the
# baseline x86-64 routines and fixed sizes, whatever the CPU or the caller's
# environment, so that a figure means the same on every machine.
features=AVX512F,AVX512VL,AVX512BW,AVX512DQ,AVX512CD,AVX512ER,AVX512PF,AVX2,AVX,FMA,FMA4,F16C
features+=,SSE4_2,SSE4_1,SSSE3,POPCNT,BMI1,BMI2,LZCNT,MOVBE,ERMS,FSRM,RTM,XSAVEC
features+=,Fast_Rep_String,Fast_Copy_Backward,Slow_BSF,Fast_Unaligned_Load,Fast_Unaligned_Copy
features+=,Prefer_PMINUB_for_stringop,Slow_SSE4_2,AVX_Fast_Unaligned_Load,Prefer_No_VZEROUPPER
features+=,Prefer_ERMS,Prefer_FSRM,Prefer_No_AVX512,MathVec_Prefer_No_AVX512
features+=,Avoid_Short_Distance_REP_MOVSB
tunables="glibc.cpu.hwcaps=-${features//,/,-}"
for size in x86_data_cache_size=0x8000 x86_shared_cache_size=0x100000 \
            x86_non_temporal_threshold=0xc0000 x86_rep_movsb_threshold=0x800 \
            x86_rep_stosb_threshold=0x800; do
  tunables+=":glibc.cpu.$size"
done
