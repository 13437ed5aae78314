# Makefile for the sample "inventory" program, made from makefile.tpl.
# Do not edit the made Makefile: change the template and run qondel again.

PROGRAM = inventory
OBJECTS = main.o store.o report.o
# Extra objects for the debug and statistics variants.
OBJECTS += stats.o

# Debug build: no optimisation, symbols, assertions on.
CFLAGS = -g -O0 -DDEBUG

CC = $(COMPILER)

all: $(PROGRAM) check

$(PROGRAM): $(OBJECTS)
	$(CC) $(CFLAGS) -o $@ $(OBJECTS)


check: $(PROGRAM)
	./$(PROGRAM) --self-test

# A directive qondel does not know is passed on for make to read.
!include local.mk

clean:
	rm -f $(PROGRAM) $(OBJECTS) stats.o
