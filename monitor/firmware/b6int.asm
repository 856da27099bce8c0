; B6INT: the port program with the port C override at 0x0119 and the flag at
; 0x0120 that the routine at vector 0x0033 sets. Carried as Intel HEX text.
	.module	b6int
PORT_C_OVERRIDE	= 1
INT33_FLAG	= 1
	.include "port_program.inc"
