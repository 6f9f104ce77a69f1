_Callback(
{
	"code" : 0,
	"subcode" : 0,
	"message" : "",
	"default" : 0,
	"data" : 
{
	"albumListModeSort" : [

	],
	"albumsInUser" : 0
}
});