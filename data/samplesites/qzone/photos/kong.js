_Callback(
{
	"code" : 0,
	"subcode" : 0,
	"message" : "",
	"data" : 
{
	"photoList" : [

	],
	"totalInAlbum" : 0
}
});