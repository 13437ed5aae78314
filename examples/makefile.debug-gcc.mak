# Makefile for the sample "inventory" program, made from makefile.tpl.
# Do not edit the made Makefile: change the template and run qondel again.
# Written for GNU make; the program's sources stand beside this file.

PROGRAM = inventory
OBJECTS = main.o store.o report.o

# Debug build: no optimisation, symbols, assertions on.
CFLAGS = -g -O0 -DDEBUG
CFLAGS += -Wall -Wextra

# Extra objects for the debug and statistics variants.
OBJECTS += stats.o
CFLAGS += -DWITH_STATS

# The compiler named by COMPILER when qondel runs (any version of gcc or
# clang picks that family's own command), otherwise cc.
CC = gcc

all: $(PROGRAM) check

$(PROGRAM): $(OBJECTS)
	$(CC) $(CFLAGS) $(LDFLAGS) -o $@ $(OBJECTS)

$(OBJECTS): inventory.h


check: $(PROGRAM)
	./$(PROGRAM) --self-test

# A directive qondel does not know, such as "!include local.mk", is written
# in every build, even from inside a dropped block, and GNU make cannot read
# it; make's own optional include takes settings from local.mk if it exists.
-include local.mk

clean:
	rm -f $(PROGRAM) *.o

.PHONY: all check clean
