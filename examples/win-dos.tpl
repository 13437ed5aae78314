# Makefile for the sample "inventory" program, for a DOS or Windows make
# tool that reads "!include" itself, made from win-dos.tpl; the C sources
# are those beside makefile.tpl.  For a cl compiler:
#   qondel DEBUG < win-dos.tpl > makefile
# for the wcl compiler driver:
#   set COMPILER=wcl
#   qondel DEBUG < win-dos.tpl > makefile

PROGRAM = inventory.exe
OBJECTS = main.obj store.obj report.obj

!if$COMPILER wcl*
CC = wcl
DEFINE = -d
!ifdef DEBUG
CFLAGS = -zq -d2 -od -dDEBUG
!else
CFLAGS = -zq -ox -dNDEBUG
!endif
!else
CC = cl
DEFINE = /D
!ifdef DEBUG
CFLAGS = /nologo /Zi /Od /DDEBUG
!else
CFLAGS = /nologo /O2 /DNDEBUG
!endif
!endif

!ifdef DEBUG STATS
# Extra objects for the debug and statistics variants.
OBJECTS = $(OBJECTS) stats.obj
CFLAGS = $(CFLAGS) $(DEFINE)WITH_STATS
!endif

all: $(PROGRAM)

$(PROGRAM): $(OBJECTS)
!if$COMPILER wcl*
	$(CC) $(CFLAGS) -fe=$(PROGRAM) $(OBJECTS)
!else
	$(CC) $(CFLAGS) /Fe$(PROGRAM) $(OBJECTS)
!endif

$(OBJECTS): inventory.h

.c.obj:
	$(CC) $(CFLAGS) -c $<

check: $(PROGRAM)
	$(PROGRAM) --self-test

clean:
	-del $(PROGRAM)
	-del *.obj

# This machine's own settings (the file may be empty).  The make tool reads
# "!include"; qondel does not know the directive and writes the line as it
# stands, in every build: it belongs outside the blocks, as here.
!include local.mak
