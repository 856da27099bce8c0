; BLINKPA4: the plain port program; 0x0119 is not read. Carried as a flat image
; from 0x0000.
	.module	blinkpa4
PORT_C_OVERRIDE	= 0
INT33_FLAG	= 0
	.include "port_program.inc"
