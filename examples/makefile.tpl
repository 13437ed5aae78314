# Makefile for the sample "inventory" program, made from makefile.tpl.
# Do not edit the made Makefile: change the template and run qondel again.
# Written for GNU make; the program's sources stand beside this file.

PROGRAM = inventory
OBJECTS = main.o store.o report.o

!ifdef DEBUG
# Debug build: no optimisation, symbols, assertions on.
CFLAGS = -g -O0 -DDEBUG
!elifdef PROFILE
CFLAGS = -O2 -pg
!else
CFLAGS = -O2 -DNDEBUG
!endif
CFLAGS += -Wall -Wextra

!ifdef DEBUG STATS
# Extra objects for the debug and statistics variants.
OBJECTS += stats.o
CFLAGS += -DWITH_STATS
!endif

# The compiler named by COMPILER when qondel runs (any version of gcc or
# clang picks that family's own command), otherwise cc.
!if$COMPILER gcc*
CC = gcc
!elif$COMPILER clang*
CC = clang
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
	$(CC) $(CFLAGS) $(LDFLAGS) -o $@ $(OBJECTS)

$(OBJECTS): inventory.h

!iffalse
# Kept for reference; the old archive rule no longer builds.
lib$(PROGRAM).a: $(OBJECTS)
	ar rcs $@ $(OBJECTS)
!endif

!iftrue
check: $(PROGRAM)
	./$(PROGRAM) --self-test
!endif

# A directive qondel does not know, such as "!include local.mk", is written
# in every build, even from inside a dropped block, and GNU make cannot read
# it; make's own optional include takes settings from local.mk if it exists.
-include local.mk

clean:
	rm -f $(PROGRAM) *.o

.PHONY: all check clean
