# PCX viewer, small model
!include "tools.mak"
MODEL = s
CFLAGS = -m$(MODEL) -O -Z
LIBS = graphics.lib cs.lib

view.exe: view.obj pcx.obj
	tlink c0s view pcx, view,, $(LIBS)
