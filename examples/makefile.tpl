# Makefile for the sample "inventory" program, made from makefile.tpl.
# Do not edit the made Makefile: change the template and run qondel again.

PROGRAM = inventory
OBJECTS = main.o store.o report.o
!ifdef DEBUG STATS
# Extra objects for the debug and statistics variants.
OBJECTS += stats.o
!endif

!ifdef DEBUG
# Debug build: no optimisation, symbols, assertions on.
CFLAGS = -g -O0 -DDEBUG
!elifdef PROFILE
CFLAGS = -O2 -pg
!else
CFLAGS = -O2 -DNDEBUG
!endif

!if$COMPILER gcc* cc
CC = $(COMPILER)
!elif$COMPILER clang*
CC = $(COMPILER)
CFLAGS += -Wno-unused-command-line-argument
!else
CC = cc
!endif

!ifn$NOTEST
all: $(PROGRAM) check
!else
all: $(PROGRAM)
!endif

$(PROGRAM): $(OBJECTS)
	$(CC) $(CFLAGS) -o $@ $(OBJECTS)

!iffalse
# Kept for reference; the old archive rule no longer builds.
lib$(PROGRAM).a: $(OBJECTS)
	ar rcs $@ $(OBJECTS)
!endif

!iftrue
check: $(PROGRAM)
	./$(PROGRAM) --self-test
!endif

# A directive qondel does not know is passed on for make to read.
!include local.mk

clean:
	rm -f $(PROGRAM) $(OBJECTS) stats.o
