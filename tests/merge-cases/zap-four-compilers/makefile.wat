# ZAP.EXE - the zap archiver
# Watcom C 10.6: wmake -f makefile.wat

CC      = wcl
CFLAGS  = -ml -ox -w4
LINK    = wlink
LFLAGS  = op q
MODEL   = l

OBJS    = zap.obj \
          crc.obj \
          huff.obj \
          lzw.obj \
          dosio.obj \
          watio.obj

zap.exe: $(OBJS)
	$(CC) $(CFLAGS) -fe=zap.exe $(OBJS)

.c.obj:
	$(CC) $(CFLAGS) -c $<

zap.obj: zap.c zap.h
crc.obj: crc.c crc.h
huff.obj: huff.c huff.h
lzw.obj: lzw.c lzw.h
dosio.obj: dosio.c dosio.h
watio.obj: watio.c dosio.h

clean:
	del *.obj
	del zap.exe
	del *.err
