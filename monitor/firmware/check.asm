; CHECK: the port program with the port C override at 0x0119. Carried as a flat
; image from 0x0000.
	.module	check
PORT_C_OVERRIDE	= 1
INT33_FLAG	= 0
	.include "port_program.inc"
